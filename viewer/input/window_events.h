// Window size and state changes: a new desktop size, a repaint from the
// window's own picture, or a full update.
#pragma once

#include <SDL.h>

#include "viewer_session.h"

void onWindowEvent(ViewerSession& session, const SDL_WindowEvent& event);
