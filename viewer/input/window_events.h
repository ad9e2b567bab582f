// Window size and state changes: a new desktop size, or a full update.
#pragma once

#include <SDL.h>

#include "viewer_session.h"

void onWindowEvent(ViewerSession& session, const SDL_WindowEvent& event);
