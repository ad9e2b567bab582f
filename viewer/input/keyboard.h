// Key presses and releases: RFB key events, and Alt+Return for full screen.
#pragma once

#include <SDL.h>

#include "local_keymap.h"
#include "viewer_session.h"

struct SDL_SysWMmsg;

void onKey(ViewerSession& session, const SDL_KeyboardEvent& event);
// An X event that SDL forwarded: a key press among them is looked up in the
// local keyboard map for the key event that follows it.
void onWindowSystemEvent(ViewerSession& session, const SDL_SysWMmsg& msg);
// An X key event as the local map reads it. A press that SDL reports (its
// key event is next) waits for that event; a key that SDL does not know is
// pressed and released from the X events alone.
void onLocalKey(ViewerSession& session, const LocalKeyEvent& key, bool reportedBySdl);
