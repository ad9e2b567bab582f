/*
 * Turns a decoded list of colours into a new 32-bit SDL surface and copies it onto the window's
 * renderer at the rectangle's place. Callers make a ScreenUpdate first, then hand it to
 * applyScreenUpdate, which takes it over and frees its surface. Any SDL failure is thrown through
 * throwError with SDL's message.
 */
#include "screen_update.h"

#include "throw_error.h"

namespace {

// SDL's 32-bit format without alpha: in memory blue, green, red, and a byte
// that the format ignores, which is set to 1.
template <class Entry>
ScreenUpdate makeScreenUpdate(uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                              const std::vector<Entry>& colors) {
  SDL_Surface* surface = SDL_CreateRGBSurface(0, w, h, 32, 0, 0, 0, 0);
  if (!surface) throwError(vncclient::Err(SDL_GetError()));
  auto* row = static_cast<uint8_t*>(surface->pixels);
  const Entry* src = colors.data();
  // Rows advance by the surface's pitch, which may exceed 4 x w bytes. Entries are read in row
  // order: entry j*w + k lands at column k of row j.
  for (int j = 0; j < h; ++j, row += surface->pitch) {
    uint8_t* dst = row;
    for (int k = 0; k < w; ++k, ++src, dst += 4) {
      dst[0] = src->B;
      dst[1] = src->G;
      dst[2] = src->R;
      dst[3] = 1;
    }
  }
  return ScreenUpdate{surface, x, y, w, h};
}

}  // namespace

ScreenUpdate colorsToScreenUpdate(uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                                  const std::vector<vncclient::Color>& colors) {
  return makeScreenUpdate(x, y, w, h, colors);
}

ScreenUpdate colorAlphasToScreenUpdate(uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                                       const std::vector<vncclient::ColorAlpha>& colors) {
  return makeScreenUpdate(x, y, w, h, colors);
}

void applyScreenUpdate(SDL_Renderer* renderer, ScreenUpdate update) {
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, update.Surface);
  // The surface is freed before the texture is checked, so it goes whether or not a texture was
  // made.
  SDL_FreeSurface(update.Surface);
  if (!texture) throwError(vncclient::Err(SDL_GetError()));
  const SDL_Rect destination{update.X, update.Y, update.W, update.H};
  // The destination takes the update's own width and height.
  SDL_RenderCopy(renderer, texture, nullptr, &destination);
  SDL_DestroyTexture(texture);
}
