#include "error_watch.h"

#include <SDL.h>

#include "process_end.h"
#include "throw_error.h"

void watchErrors(std::shared_ptr<vncclient::ErrorChannel> errors) {
  const vncclient::Error error = errors->Take();
  if (error.kind != vncclient::ErrorKind::EndOfStream) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", error.text.c_str(), mainWindow);
  }
  endProcess(0);
}
