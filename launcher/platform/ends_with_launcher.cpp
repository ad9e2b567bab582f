#include "platform/ends_with_launcher.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace {

// What the child finds in its copy of the launcher's memory.
std::atomic<bool> starting{false};
pthread_t startingThread;
pid_t launcherPid = 0;

// Runs in every child between fork and exec; only async-signal-safe calls.
// Children that other threads fork meanwhile are left alone: they would
// die with their thread.
void DieWithLauncher() {
  if (!starting.load(std::memory_order_relaxed) || !pthread_equal(pthread_self(), startingThread))
    return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The launcher may have ended before the line above took effect.
  if (getppid() != launcherPid) _exit(1);
}

}  // namespace

EndsWithLauncher::EndsWithLauncher() {
  [[maybe_unused]] static const int installed = pthread_atfork(nullptr, nullptr, DieWithLauncher);
  startingThread = pthread_self();
  launcherPid = getpid();
  starting.store(true, std::memory_order_relaxed);
}

EndsWithLauncher::~EndsWithLauncher() { starting.store(false, std::memory_order_relaxed); }
