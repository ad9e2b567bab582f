// The viewer's start-up, in order: command line, SDL, connection, tasks,
// window; then the event loop until the window is closed.
#pragma once

// Never returns: the process ends with status 0 after the window is closed,
// 2 on a failed start-up (the error on the error stream).
[[noreturn]] void runViewer(int argc, char** argv);
