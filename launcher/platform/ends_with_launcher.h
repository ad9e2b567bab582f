// Programs that end with the launcher, also when it is killed outright or
// crashes and no shutdown of its own runs.
#pragma once

// While one lives, every program that the thread which made it starts is
// killed when that thread, and so the launcher, ends. Make it on the main
// thread around the start of a desktop program: the kernel ties the child
// to the thread that forked it, not to the process.
class EndsWithLauncher {
 public:
  EndsWithLauncher();
  ~EndsWithLauncher();
  EndsWithLauncher(const EndsWithLauncher&) = delete;
  EndsWithLauncher& operator=(const EndsWithLauncher&) = delete;
};
