/*
 * Converts decoded colours into pixels of a 32-bit SDL surface whose red, green and blue take 8
 * bits each. The format's shifts and alpha mask decide where each component goes. Rows of plain
 * colours are handed to the client library's row painter. Rows of colours with alpha are shifted
 * here, and their pixels always come out opaque.
 */
#include "pixel_rows.h"

#include "vncclient/canvas_rows.h"

namespace {

using vncclient::Color;
using vncclient::ColorAlpha;

template <class Pixel>
void shiftRow(uint32_t* dst, const Pixel* src, int n, const SDL_PixelFormat& f) {
  const int r = f.Rshift, g = f.Gshift, b = f.Bshift;
  const uint32_t opaque = f.Amask;
  // With shifts 16, 8 and 0 and alpha mask 0xFF000000, the colour R 0x12, G 0x34, B 0x56 becomes
  // 0xFF123456. The source alpha is dropped.
  for (int i = 0; i < n; ++i) {
    dst[i] = uint32_t{src[i].R} << r | uint32_t{src[i].G} << g | uint32_t{src[i].B} << b | opaque;
  }
}

}  // namespace

bool eightBitComponents32(const SDL_PixelFormat& f) {
  // A loss of zero means that each component keeps all 8 bits.
  return f.BytesPerPixel == 4 && f.Rloss == 0 && f.Gloss == 0 && f.Bloss == 0;
}

vncclient::Canvas32 canvasOf(const SDL_Surface& surface) {
  const SDL_PixelFormat& f = *surface.format;
  return vncclient::Canvas32{static_cast<uint8_t*>(surface.pixels),
                             size_t(surface.pitch),
                             f.Rshift,
                             f.Gshift,
                             f.Bshift,
                             f.Amask};
}

void writeRow32(uint32_t* dst, const Color* src, int n, const SDL_PixelFormat& f) {
  // The canvas has no pixels here. It only carries the format to PaintColors, which writes to dst.
  const vncclient::Canvas32 canvas{nullptr, 0, f.Rshift, f.Gshift, f.Bshift, f.Amask};
  vncclient::PaintColors(canvas, dst, reinterpret_cast<const uint8_t*>(src), size_t(n));
}

void writeRow32(uint32_t* dst, const ColorAlpha* src, int n, const SDL_PixelFormat& f) {
  shiftRow(dst, src, n, f);
}
