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

// For an X key press: what the local map says of it; none for other events.
std::optional<LocalKeySyms> localKeyPress(const SDL_SysWMmsg& msg);
