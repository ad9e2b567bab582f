#include "throw_error.h"

#include <cstdio>

#include "error_box.h"
#include "process_end.h"
#include "readable_text.h"

std::atomic<bool> showErrors{false};
std::atomic<SDL_Window*> mainWindow{nullptr};

void throwError(const vncclient::Error& err) {
  const std::string text = readableText(err.text);
  if (showErrors) showErrorBox(text);
  runTaskCleanups();
  std::fprintf(stderr, "%s\n", text.c_str());
  endProcess(2);
}

void throwError(const vncclient::Status& status) {
  if (!status) throwError(status.error());
}
