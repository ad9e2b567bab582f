// How the viewer's process ends: clean-ups registered by a task, run in
// reverse order on every way out of it, and the immediate end of the process.
#pragma once

#include <functional>

// Registers a clean-up of the current task for as long as the guard lives.
// The guard runs it when it goes out of scope; an abort through throwError
// on the same task runs it earlier, and the guard then does nothing.
class CleanupGuard {
 public:
  explicit CleanupGuard(std::function<void()> cleanup);
  ~CleanupGuard();
  CleanupGuard(const CleanupGuard&) = delete;
  CleanupGuard& operator=(const CleanupGuard&) = delete;

 private:
  size_t depth_;
};

// Runs the current task's registered clean-ups, newest first.
void runTaskCleanups();

// Flushes the standard streams and ends the process at once, without waiting
// for other tasks or running static destructors under their feet.
[[noreturn]] void endProcess(int status);
