// The abort routine: the task's clean-ups first, newest first, then the
// error's text and status 2.
#include "throw_error.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "process_end.h"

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

}  // namespace
