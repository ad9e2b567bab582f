// SDL key codes to X key symbols, as RFB key events carry them.
#pragma once

#include <SDL.h>

#include <cstdint>

// The X key symbol of a key with its modifier state; 0 when it has none.
uint32_t sym2vnc(const SDL_Keysym& key);

// What the local X keyboard map says of a press; 0 where it names nothing.
struct LocalKeySyms {
  uint32_t typed = 0;  // with the modifiers, locks and group of the moment
  uint32_t named = 0;  // the key's own symbol in that group, without modifiers
};

// The X key symbol that a press sends. The local map decides where it names
// the key: what it types for characters and dead keys (so any layout's
// Shift and AltGr levels, Caps Lock with Shift, and characters beyond
// Latin-1), Num Lock for the keypad's digits, and the key's own name for the
// other keys of the key table (AltGr is ISO_Level3_Shift on most layouts),
// which stay unchanged by modifiers. The GUI, menu and media keys keep
// symbol 0. Without the map's word, sym2vnc's.
uint32_t pressSym(const SDL_Keysym& key, const LocalKeySyms* local);
