#include "error_box.h"

#include <SDL.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "input/local_keymap.h"
#include "process_end.h"
#include "task_sdl_calls.h"
#include "throw_error.h"
#include "window_manager.h"
#include "x11_errors.h"

namespace {

// Set in the box's own process: "<viewer's pid> <X window to show it over>".
constexpr char kBoxVariable[] = "PANOVIEW_ERROR_BOX";

pid_t forkingPid = 0;  // the child's copy names its parent

void noteParent() { forkingPid = getpid(); }

void dieWith(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The parent may have ended before the line above took effect.
  if (getppid() != parent) _exit(1);
}

void dieWithParent() { dieWith(forkingPid); }

std::mutex boxesMu;
std::set<pid_t> boxes;  // the box processes running

// The text as a file in memory, for the box's standard input: a text of any
// length, and nothing to block on or to break if the box ends early.
int textFile(const std::string& text) {
  const int fd = memfd_create("error-box", 0);
  if (fd < 0) return -1;
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// The box in a process of its own, which starts afresh: a child that SDL
// forked from the viewer would inherit every lock that another of its tasks
// held at that moment (a sanitizer's allocator keeps no lock across a fork),
// and could wait on it for ever.
void runBoxProcess(const std::string& text, unsigned long over) {
  const int in = textFile(text);
  if (in < 0) return;
  std::string variable =
      std::string(kBoxVariable) + "=" + std::to_string(getpid()) + " " + std::to_string(over);
  std::vector<char*> env;
  for (char** e = environ; *e; ++e) env.push_back(*e);
  env.push_back(variable.data());
  env.push_back(nullptr);
  char name[] = "panoview";
  char* argv[] = {name, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
  pid_t pid = 0;
  int spawned = 0;
  {
    // endErrorBoxes sees the box from its start.
    std::lock_guard lock(boxesMu);
    spawned = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, env.data());
    if (spawned == 0) boxes.insert(pid);
  }
  posix_spawn_file_actions_destroy(&actions);
  close(in);
  if (spawned != 0) return;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::lock_guard lock(boxesMu);
  boxes.erase(pid);
}

}  // namespace

void showErrorBox(const std::string& text) {
  callSdlFromTaskUnwaited([&] { runBoxProcess(text, xWindowOf(mainWindow)); });
}

void showErrorBoxAfterSession(const std::string& text) { runBoxProcess(text, 0); }

void endErrorBoxes() {
  std::lock_guard lock(boxesMu);
  for (pid_t pid : boxes) kill(pid, SIGKILL);
}

void endChildrenWithViewer() { pthread_atfork(noteParent, nullptr, dieWithParent); }

void runIfErrorBoxProcess() {
  const char* box = std::getenv(kBoxVariable);
  if (!box) return;
  char* rest = nullptr;
  const auto viewer = static_cast<pid_t>(std::strtol(box, &rest, 10));
  const unsigned long over = std::strtoul(rest, nullptr, 10);
  dieWith(viewer);
  endChildrenWithViewer();  // SDL forks the box's window from here
  const std::string text(std::istreambuf_iterator<char>(std::cin), {});
  liveThroughXErrors(false);
  bypassLocalInputMethod();
  SDL_Window* parent = nullptr;
  if (over != 0 && SDL_Init(SDL_INIT_VIDEO) == 0) {
    parent = SDL_CreateWindowFrom(reinterpret_cast<void*>(over));
  }
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text.c_str(), parent);
  endProcess(0);
}
