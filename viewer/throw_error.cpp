/*
 * Main-thread aborts and errors handed over by tasks meet here: the first task error is kept under
 * a mutex and is told in place of any later error, and each path ends with status 2.
 */
#include "throw_error.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "error_box.h"
#include "process_end.h"
#include "readable_text.h"
#include "task_sdl_calls.h"

std::atomic<bool> showErrors{false};
std::atomic<SDL_Window*> mainWindow{nullptr};

namespace {

std::mutex taskErrorMu;
std::optional<vncclient::Error> taskError;  // the first one handed over

std::optional<vncclient::Error> handedTaskError() {
  std::lock_guard lock(taskErrorMu);
  return taskError;
}

[[noreturn]] void printAndEnd(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  endProcess(2);
}

}  // namespace

void throwError(const vncclient::Error& err) {
  // A task's error came first, and is most likely why this one came.
  const std::string text = readableText(handedTaskError().value_or(err).text);
  if (showErrors) showErrorBox(text);
  // Clean-ups run here because endProcess skips destructors; the box comes before them, while the
  // window they destroy still exists.
  runTaskCleanups();
  printAndEnd(text);
}

void throwError(const vncclient::Status& status) {
  if (!status) throwError(status.error());
}

void throwErrorFromTask(const vncclient::Error& err) {
  {
    std::lock_guard lock(taskErrorMu);
    // A later error returns without pushing a second quit event.
    if (taskError) return;
    taskError = err;
  }
  quitFromTask();
}

void endWithTaskError() {
  const auto err = handedTaskError();
  if (!err) return;
  const std::string text = readableText(err->text);
  if (showErrors) showErrorBoxAfterSession(text);
  printAndEnd(text);
}
