#include "error_box.h"

#include <SDL.h>
#include <dirent.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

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

// The parent named by /proc/PID/stat; the name before it may hold any byte.
pid_t parentOf(const char* pid) {
  std::ifstream stat(std::string("/proc/") + pid + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos || nameEnd + 4 >= line.size()) return 0;
  return static_cast<pid_t>(std::atol(line.c_str() + nameEnd + 4));  // past ") S "
}

}  // namespace

void showErrorBox(const std::string& text) {
  callSdlFromTaskUnwaited(
      [&] { SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text.c_str(), mainWindow); });
}

void showErrorBoxAfterSession(const std::string& text) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text.c_str(), nullptr);
}

void endChildrenWithViewer() { pthread_atfork(noteParent, nullptr, dieWithParent); }

void endErrorBoxes() {
  DIR* proc = opendir("/proc");
  if (!proc) return;
  const pid_t self = getpid();
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
    if (pid > 0 && parentOf(entry->d_name) == self) kill(pid, SIGKILL);
  }
  closedir(proc);
}
