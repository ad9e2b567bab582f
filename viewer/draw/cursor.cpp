/*
 * Turns the server's rich cursor into an SDL monochrome cursor and installs it, freeing the
 * previous one only after the new one is set.
 */
#include "cursor.h"

#include <SDL.h>

namespace {

SDL_Cursor* current = nullptr;  // the cursor this viewer made last; main thread only

}  // namespace

std::vector<uint8_t> cursorDataPlane(const std::vector<vncclient::Color>& colors,
                                     const std::vector<uint8_t>& mask, uint16_t w, uint16_t h) {
  // Rows are padded to whole bytes: a width of 10 takes two bytes a row, with the last six bits
  // unused.
  const size_t rowBytes = (size_t{w} + 7) / 8;
  std::vector<uint8_t> plane(rowBytes * h, 0);
  for (size_t j = 0; j < h; ++j) {
    for (size_t k = 0; k < w; ++k) {
      if (colors[j * w + k].R < 128) plane[j * rowBytes + k / 8] |= 0x80 >> (k % 8);
    }
  }
  // The mask shares the plane's row layout, so a byte-wise AND clears every hidden pixel.
  for (size_t i = 0; i < plane.size(); ++i) plane[i] &= mask[i];
  return plane;
}

void setCursorShape(const std::vector<vncclient::Color>& colors, const std::vector<uint8_t>& mask,
                    uint16_t hotX, uint16_t hotY, uint16_t w, uint16_t h) {
  const size_t pixels = size_t{w} * h;
  if (pixels == 0 || colors.size() < pixels || mask.size() < (size_t{w} + 7) / 8 * h) return;
  const auto plane = cursorDataPlane(colors, mask, w, h);
  SDL_Cursor* cursor = SDL_CreateCursor(plane.data(), mask.data(), w, h, hotX, hotY);
  if (!cursor) return;
  SDL_SetCursor(cursor);
  // Freed only after SDL_SetCursor, so SDL's current cursor is never the one being freed.
  if (current) SDL_FreeCursor(current);
  current = cursor;
}
