// Mouse buttons, motion and wheel as RFB pointer events.
#pragma once

#include <SDL.h>

#include "viewer_session.h"

void onMouseButton(ViewerSession& session, const SDL_MouseButtonEvent& event);
// Both send the pointer's current position, which SDL is asked for.
void onMouseMotion(ViewerSession& session);
void onMouseWheel(ViewerSession& session, const SDL_MouseWheelEvent& event);

// One wheel movement of `amount` steps (positive: away from the user) with
// the pointer at (x, y): presses and releases of the wheel's button, all at
// the pointer's own position; `scroll` is the percentage of clicks per step.
void sendWheel(vncclient::ClientConn& conn, vncclient::ButtonMask held, int amount, int x, int y,
               int scroll);
