// A connection error that arrives while the main thread closes the window:
// the box is shown before the window goes, or not at all, and the viewer
// ends with status 0 either way.
#include "error_box.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "error_watch.h"
#include "process_end.h"
#include "task_sdl_calls.h"
#include "throw_error.h"

namespace {

// The reader's error and the window's end at once, as runSession's clean-up
// takes the window and SDL down.
[[noreturn]] void closeWhileAnErrorArrives() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
  SDL_Window* window = SDL_CreateWindow("t", 0, 0, 64, 48, 0);
  if (!window) std::abort();
  mainWindow = window;
  auto errors = std::make_shared<vncclient::ErrorChannel>(0);
  ErrorWatch watch(errors);
  std::thread reader([errors] { errors->Put(vncclient::Err("read: connection reset by peer")); });
  const bool sdlOurs = closeSdlToTasks();
  watch.Stop();
  reader.join();
  mainWindow = nullptr;
  if (sdlOurs) {
    SDL_DestroyWindow(window);
    SDL_Quit();
  }
  endProcess(0);
}

TEST(ErrorBox, WindowClosedWhileAnErrorArrivesEndsWithStatusZero) {
  for (int trial = 0; trial < 20; ++trial) {
    EXPECT_EXIT(closeWhileAnErrorArrives(), ::testing::ExitedWithCode(0), "") << trial;
  }
}

}  // namespace

// The test program shows its boxes in processes of its own, as the viewer
// does.
int main(int argc, char** argv) {
  runIfErrorBoxProcess();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
