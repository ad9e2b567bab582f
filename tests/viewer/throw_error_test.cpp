// The abort routine: the task's clean-ups first, newest first, then the
// error's text, readable whatever came from outside, and status 2. An error
// of another task ends the session first, that task joined.
#include "throw_error.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "process_end.h"
#include "readable_text.h"
#include "task_sdl_calls.h"

namespace {

void abortAfterTwoCleanups() {
  CleanupGuard sdl([] { std::fputs("quit sdl\n", stderr); });
  CleanupGuard window([] { std::fputs("destroy window\n", stderr); });
  throwError(vncclient::Status(vncclient::Err("dial tcp: refused")));
}

TEST(ThrowError, RunsCleanupsNewestFirstThenEndsWithStatusTwo) {
  EXPECT_EXIT(abortAfterTwoCleanups(), ::testing::ExitedWithCode(2),
              "^destroy window\nquit sdl\ndial tcp: refused\n$");
}

TEST(ThrowError, NoErrorReturnsAndGuardsRunOnceOnTheWayOut) {
  int runs = 0;
  {
    CleanupGuard guard([&] { ++runs; });
    throwError(vncclient::Status());
  }
  EXPECT_EQ(runs, 1);
  runTaskCleanups();  // nothing is left registered
  EXPECT_EQ(runs, 1);
}

// The main thread's part of a session that another task's error ends: the
// event loop, then every task joined, then the abort.
[[noreturn]] void sessionEndedByATasksError(bool mainThreadFailsToo) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
  std::thread bridge([] {
    throwErrorFromTask(vncclient::Err("websocket bridge: broken"));
    throwErrorFromTask(vncclient::Err("accept: closed"));  // its echo
    std::fputs("bridge ended\n", stderr);
  });
  SDL_Event event;
  while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
  }
  bridge.join();
  std::fputs("session ended\n", stderr);
  if (mainThreadFailsToo) throwError(vncclient::Err("read: connection reset by peer"));
  closeSdlToTasks();
  SDL_Quit();
  endWithTaskError();
  endProcess(0);
}

TEST(ThrowError, ATasksErrorEndsTheSessionThenTheProcessWithStatusTwo) {
  for (bool mainThreadFailsToo : {false, true}) {
    SCOPED_TRACE(mainThreadFailsToo);
    EXPECT_EXIT(sessionEndedByATasksError(mainThreadFailsToo), ::testing::ExitedWithCode(2),
                "^bridge ended\nsession ended\nwebsocket bridge: broken\n$");
  }
}

// A server's reason as it may come, behind the viewer's own context.
TEST(ThrowError, WritesTextsFromOutsideAsReadableUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"denied\nCall the help desk\n", "denied\nCall the help desk"},
      {"denied\r\nline two\ttabbed", "denied\nline two tabbed"},
      {"mot de passe refus\351", "mot de passe refus\u00e9"},
      {"d\u00e9j\u00e0 vu \u2713", "d\u00e9j\u00e0 vu \u2713"},
      {"cut \u20ac\xe2\x82", "cut \u20ac\u00e2\ufffd"},
      {"title \x1b]2;owned\x07 bell", "title \ufffd]2;owned\ufffd bell"},
      {"csi \xc2\x9b"
       "31m nul " +
           std::string(1, '\0') + " del \x7f",
       "csi \ufffd31m nul \ufffd del \ufffd"},
  };
  for (const auto& [reason, shown] : cases) {
    SCOPED_TRACE(reason);
    const std::string context = "security handshake failed: ";
    const std::string expected = context + shown;
    EXPECT_EQ(readableText(context + reason), expected);
    EXPECT_EXIT(throwError(vncclient::Err(context + reason)), ::testing::ExitedWithCode(2),
                ::testing::Eq(expected + "\n"));
  }
}

}  // namespace
