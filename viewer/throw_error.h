// The viewer's abort routine and the program-wide state it reads.
#pragma once

#include <SDL.h>

#include <atomic>

#include "vncclient/result.h"

// When set, throwError shows an error box before it aborts (the -debug option).
extern std::atomic<bool> showErrors;
// The viewer's window once it exists; parent of every error box.
extern std::atomic<SDL_Window*> mainWindow;

// Ends the process with status 2 and the error's text on the error stream,
// after an error box when showErrors is set. The main thread's clean-ups
// (window, SDL) run first.
[[noreturn]] void throwError(const vncclient::Error& err);
// Returns at once when the status holds no error.
void throwError(const vncclient::Status& status);
