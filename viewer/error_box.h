// The viewer's error box, shown from any task.
#pragma once

#include <string>

// Shows the box "Error" over the main window and waits until the user closes
// it, or until endErrorBoxes ends it. Once the main thread has begun to take
// the window and SDL down, no box is shown.
void showErrorBox(const std::string& text);

// Main thread, once the window and SDL are gone: the same box, over no window.
void showErrorBoxAfterSession(const std::string& text);

// Ends the boxes shown now, each a modal box in a process of its own that the
// user alone could close; the showErrorBox call of each then returns.
void endErrorBoxes();

// Makes every child that the viewer forks end with the viewer, so that no box
// stays on the screen after it. Call it once at the start.
void endChildrenWithViewer();

// Call it first in main: in the process that shows a box, shows it and ends
// the process once the user has closed it, or with the viewer; in the viewer
// returns at once.
void runIfErrorBoxProcess();
