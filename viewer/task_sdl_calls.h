// SDL calls made by tasks other than the main thread (pushing events). A push
// wakes the event loop through the window, so none may run while or after
// the main thread takes the window and SDL down.
#pragma once

#include <functional>

// Runs the call unless the main thread has closed SDL to other tasks; the
// main thread waits for a call in progress before it closes.
void callSdlFromTask(const std::function<void()>& call);

// Main thread: no call from another task runs after this returns.
void closeSdlToTasks();
