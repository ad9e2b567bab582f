// SDL calls made by tasks other than the main thread (pushing events, the
// error box). A push wakes the event loop through the window, so none may run
// while or after the main thread takes the window and SDL down.
#pragma once

#include <functional>

// Runs the call unless the main thread has closed SDL to other tasks; the
// main thread waits for a call in progress before it closes.
void callSdlFromTask(const std::function<void()>& call);

// As callSdlFromTask, for a call that waits on the user (a modal box): the
// main thread does not wait for it, and leaves SDL to the process's end
// while it runs.
void callSdlFromTaskUnwaited(const std::function<void()>& call);

// Ends the session as a close of the window does: the main thread's event
// loop ends.
void quitFromTask();

// Main thread: no other call from another task starts after this returns.
// False while an unwaited call still runs: the window and SDL must then be
// left as they are until the process ends.
bool closeSdlToTasks();
