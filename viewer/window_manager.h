// Whether a window manager runs that takes requests for full screen.
#pragma once

#include <SDL.h>

// True where the window is not on X, or where an EWMH window manager runs on
// its display; false on a bare X display, where nothing would carry out
// SDL's request for full screen.
bool fullScreenIsManaged(SDL_Window* window);
