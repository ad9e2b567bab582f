// SDL key codes to X key symbols, as RFB key events carry them.
#pragma once

#include <SDL.h>

#include <cstdint>

// The X key symbol of a key with its modifier state; 0 when it has none.
uint32_t sym2vnc(const SDL_Keysym& key);
