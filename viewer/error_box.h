// The viewer's error box, shown from any task.
#pragma once

#include <string>

// Shows the box "Error" over the main window and waits until the user closes
// it. Once the main thread has begun to take the window and SDL down, no box
// is shown. A close while a box is up does not wait for it: the window and
// SDL are left to the process's end, which takes the box with it.
void showErrorBox(const std::string& text);

// Makes every child that the viewer forks, SDL's X11 message box among them,
// end with the viewer, so that no box stays on the screen after it. Call it
// once at the start.
void endChildrenWithViewer();
