// One decoded rectangle on its way to the window: its pixels in a new SDL
// surface, then a texture copied onto the window's picture.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "vncclient/encoding.h"

struct ScreenUpdate {
  SDL_Surface* Surface = nullptr;  // owned until applyScreenUpdate frees it
  uint16_t X = 0, Y = 0, W = 0, H = 0;
};

// Each makes a surface of w x h pixels from a row-order list of exactly
// w x h entries; a surface SDL cannot make aborts the viewer.
ScreenUpdate colorsToScreenUpdate(uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                                  const std::vector<vncclient::Color>& colors);
ScreenUpdate colorAlphasToScreenUpdate(uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                                       const std::vector<vncclient::ColorAlpha>& colors);

// Copies the update onto the window's picture at its place, unscaled, and
// frees its surface; a texture SDL cannot make aborts the viewer.
void applyScreenUpdate(SDL_Renderer* renderer, ScreenUpdate update);
