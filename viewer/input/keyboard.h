// Key presses and releases: RFB key events, and Alt+Return for full screen.
#pragma once

#include <SDL.h>

#include "viewer_session.h"

void onKey(ViewerSession& session, const SDL_KeyboardEvent& event);
