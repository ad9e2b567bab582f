// The viewer's error box, shown from any task.
#pragma once

#include <string>

// Shows the box "Error" over the main window and waits until the user closes
// it, or until endErrorBoxes ends it. Once the main thread has begun to take
// the window and SDL down, no box is shown.
void showErrorBox(const std::string& text);

// Main thread, once the window and SDL are gone: the same box, over no window.
void showErrorBoxAfterSession(const std::string& text);

// Ends the boxes shown now: SDL shows each in a child process of its own,
// which the user alone could close; the viewer forks no other child. The
// showErrorBox call of each then returns.
void endErrorBoxes();

// Makes every child that the viewer forks, SDL's X11 message box among them,
// end with the viewer, so that no box stays on the screen after it. Call it
// once at the start.
void endChildrenWithViewer();
