// Where the viewer's window opens: on the screen, whatever the desktop's size.
#pragma once

#include <SDL.h>

#include "vncclient/client.h"

// Opens the window for a desktop of that size, with SDL_CreateWindow's
// flags: centred on the usable area of the first screen (without panels and
// docks), and no larger than that area, so that the desktop's top left
// corner is in view. Empty when SDL cannot make it.
SDL_Window* openWindowOnScreen(const char* title, vncclient::FramebufferSize desktop, Uint32 flags);

// Once a window manager has framed the window (its borders are known):
// shrinks and moves it so that the frame, too, lies within the usable area.
// False while there is no frame to fit yet; resized tells whether the
// window's size changed.
bool fitFrameToScreen(SDL_Window* window, bool& resized);
