#include "task_sdl_calls.h"

#include <mutex>

namespace {

std::mutex gate;
bool open = true;

}  // namespace

void callSdlFromTask(const std::function<void()>& call) {
  std::lock_guard lock(gate);
  if (open) call();
}

void closeSdlToTasks() {
  std::lock_guard lock(gate);
  open = false;
}
