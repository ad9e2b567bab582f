// The main thread's loop over window-system events.
#pragma once

#include <SDL.h>

#include "viewer_session.h"

// Runs until the window is closed; the events queued behind the close are
// still handled.
void runEventLoop(ViewerSession& session);

// Handles one event; clears `running` on SDL_QUIT.
void handleEvent(ViewerSession& session, const SDL_Event& event, bool& running);
