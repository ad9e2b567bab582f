/*
 * A per-thread stack of clean-ups, run newest first, either by guards as they leave scope or all
 * at once by runTaskCleanups; endProcess skips destructors.
 */
#include "process_end.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

thread_local std::vector<std::function<void()>> cleanups;

}  // namespace

CleanupGuard::CleanupGuard(std::function<void()> cleanup) : depth_(cleanups.size()) {
  cleanups.push_back(std::move(cleanup));
}

CleanupGuard::~CleanupGuard() {
  // Pops down to the depth recorded at construction, running anything pushed later too; if
  // runTaskCleanups already emptied the stack, nothing runs.
  while (cleanups.size() > depth_) {
    auto cleanup = std::move(cleanups.back());
    cleanups.pop_back();
    cleanup();
  }
}

void runTaskCleanups() {
  while (!cleanups.empty()) {
    auto cleanup = std::move(cleanups.back());
    cleanups.pop_back();
    cleanup();
  }
}

void endProcess(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(status);
}
