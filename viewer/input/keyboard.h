// Key presses and releases: RFB key events, and Alt+Return for full screen.
#pragma once

#include <SDL.h>

#include "viewer_session.h"

struct SDL_SysWMmsg;

void onKey(ViewerSession& session, const SDL_KeyboardEvent& event);
// An X event that SDL forwarded: a key press among them is looked up in the
// local keyboard map for the key event that follows it.
void onWindowSystemEvent(ViewerSession& session, const SDL_SysWMmsg& msg);
