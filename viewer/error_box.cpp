#include "error_box.h"

#include <SDL.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>

#include "task_sdl_calls.h"
#include "throw_error.h"

namespace {

pid_t forkingPid = 0;  // the child's copy names its parent

void noteParent() { forkingPid = getpid(); }

void dieWithParent() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have ended before the line above took effect.
  if (getppid() != forkingPid) _exit(1);
}

}  // namespace

void showErrorBox(const std::string& text) {
  callSdlFromTaskUnwaited(
      [&] { SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text.c_str(), mainWindow); });
}

void endChildrenWithViewer() { pthread_atfork(noteParent, nullptr, dieWithParent); }
