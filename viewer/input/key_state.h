// What the keyboard keeps from one event to the next.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <optional>

#include "keysyms.h"

struct KeyState {
  // The local map's word on the X key press that SDL's next key event
  // reports; SDL forwards the X event just ahead of its own.
  std::optional<LocalKeySyms> pendingPress;
  // Each key down, by scan code, with the symbol its press sent: its
  // repeats and its release send the same, whatever the modifiers are now.
  std::map<SDL_Scancode, uint32_t> held;
  // Each key down that SDL does not know, by X key code, with the symbol its
  // press sent: SDL makes no event of it, so it goes out from the X event.
  std::map<unsigned, uint32_t> heldUnknownToSdl;
};
