// X11 errors that must not end the viewer.
#pragma once

// SDL wakes a waiting event loop by sending an event to the window over a
// connection of its own. When the window is destroyed while such a wakeup is
// still under way, the X server answers BadWindow, and Xlib's default
// handler would end the process with status 1. This lets exactly that error
// pass and leaves every other one to the default handler. Call it before
// SDL_Init; without Xlib in the process it does nothing.
void ignoreStaleWakeupErrors();
