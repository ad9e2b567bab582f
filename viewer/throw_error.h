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
// (window, SDL) run first. Main thread only. An error handed over by a task
// before is the one told.
[[noreturn]] void throwError(const vncclient::Error& err);
// Returns at once when the status holds no error.
void throwError(const vncclient::Status& status);

// throwError for a task other than the main thread, which alone ends the
// process: the first error handed over ends the session as a close of the
// window does, and returns; the task then ends as after any close.
void throwErrorFromTask(const vncclient::Error& err);

// Main thread, once the session has ended and every task is joined: ends the
// process as throwError does when a task handed an error over, after a box
// over no window when showErrors is set; otherwise returns.
void endWithTaskError();
