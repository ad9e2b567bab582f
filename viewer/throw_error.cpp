#include "throw_error.h"

#include <cstdio>

#include "error_box.h"
#include "process_end.h"

std::atomic<bool> showErrors{false};
std::atomic<SDL_Window*> mainWindow{nullptr};

void throwError(const vncclient::Error& err) {
  if (showErrors) showErrorBox(err.text);
  runTaskCleanups();
  std::fprintf(stderr, "%s\n", err.text.c_str());
  endProcess(2);
}

void throwError(const vncclient::Status& status) {
  if (!status) throwError(status.error());
}
