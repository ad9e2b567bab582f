// The local X keyboard map, through the X events that SDL forwards: each
// key press as this display's other clients see it.
#pragma once

#include <optional>

#include "keysyms.h"

struct SDL_SysWMmsg;

// Before SDL_Init: no local input method gets the key presses. It would
// keep dead keys and the keys composed with them to itself, and the remote
// desktop composes them anyway.
void bypassLocalInputMethod();
// After SDL_Init: SDL forwards every X event ahead of its own events, and
// hands no key press to an input method.
void forwardLocalKeyEvents();

// An X key press or release, as the local map reads it.
struct LocalKeyEvent {
  bool down = false;
  unsigned code = 0;  // the X key code
  LocalKeySyms syms;  // what a press types; none for a release
};

// For an X key event: what the local map says of it; none for other events.
std::optional<LocalKeyEvent> localKeyEvent(const SDL_SysWMmsg& msg);
