/*
 * A mutex-held gate lets other threads call SDL until the main thread closes it; waited calls run
 * under the lock, while unwaited ones run outside it and are only counted.
 */
#include "task_sdl_calls.h"

#include <SDL.h>

#include <mutex>

namespace {

std::mutex gate;
bool open = true;
int unwaited = 0;  // calls in progress that the main thread does not wait for

}  // namespace

void callSdlFromTask(const std::function<void()>& call) {
  std::lock_guard lock(gate);
  if (open) call();
}

void callSdlFromTaskUnwaited(const std::function<void()>& call) {
  {
    std::lock_guard lock(gate);
    if (!open) return;
    ++unwaited;
  }
  // Runs outside the lock, so closing does not block on a modal box; the count tells
  // closeSdlToTasks that one still runs.
  call();
  std::lock_guard lock(gate);
  --unwaited;
}

void quitFromTask() {
  callSdlFromTask([] {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
}

bool closeSdlToTasks() {
  std::lock_guard lock(gate);
  open = false;
  return unwaited == 0;
}
