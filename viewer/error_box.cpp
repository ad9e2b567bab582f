#include "error_box.h"

#include <SDL.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include "task_sdl_calls.h"
#include "throw_error.h"

namespace {

pid_t viewerPid = 0;

void dieWithViewer() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The viewer may have ended before the line above took effect.
  if (getppid() != viewerPid) _exit(1);
}

}  // namespace

void showErrorBox(const std::string& text) {
  callSdlFromTask(
      [&] { SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text.c_str(), mainWindow); });
}

void endChildrenWithViewer() {
  viewerPid = getpid();
  pthread_atfork(nullptr, nullptr, dieWithViewer);
}
