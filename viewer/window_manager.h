// What the viewer asks of its window on X: whether a window manager runs
// that takes requests for full screen, and the window's X id.
#pragma once

#include <SDL.h>

// True where the window is not on X, or where an EWMH window manager runs on
// its display; false on a bare X display, where nothing would carry out
// SDL's request for full screen.
bool fullScreenIsManaged(SDL_Window* window);

// The window's X id; 0 where there is no window or it is not on X.
unsigned long xWindowOf(SDL_Window* window);
