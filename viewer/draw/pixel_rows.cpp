#include "pixel_rows.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

using vncclient::Color;
using vncclient::ColorAlpha;

template <class Pixel>
void shiftRow(uint32_t* dst, const Pixel* src, int n, const SDL_PixelFormat& f) {
  const int r = f.Rshift, g = f.Gshift, b = f.Bshift;
  const uint32_t opaque = f.Amask;
  for (int i = 0; i < n; ++i) {
    dst[i] = uint32_t{src[i].R} << r | uint32_t{src[i].G} << g | uint32_t{src[i].B} << b | opaque;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step: one byte shuffle places the 12 bytes of four colours
// in their components; the shifts of such a format are whole bytes.
__attribute__((target("ssse3"))) void shuffleRow(uint32_t* dst, const Color* src, int n,
                                                 const SDL_PixelFormat& f) {
  alignas(16) int8_t order[16];
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 4; ++j) order[4 * k + j] = -1;  // zero, then the alpha bits
    order[4 * k + f.Rshift / 8] = int8_t(3 * k);
    order[4 * k + f.Gshift / 8] = int8_t(3 * k + 1);
    order[4 * k + f.Bshift / 8] = int8_t(3 * k + 2);
  }
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
  const __m128i opaque = _mm_set1_epi32(int(f.Amask));
  const auto* bytes = reinterpret_cast<const uint8_t*>(src);
  int i = 0;
  // Each load takes 16 bytes for 12: it stops while 4 more are in the row.
  for (; i + 6 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_shuffle_epi8(v, shuffle), opaque));
  }
  shiftRow(dst + i, src + i, n - i, f);
}

bool hasSsse3() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  return has;
}
#endif

}  // namespace

bool eightBitComponents32(const SDL_PixelFormat& f) {
  return f.BytesPerPixel == 4 && f.Rloss == 0 && f.Gloss == 0 && f.Bloss == 0;
}

void writeRow32(uint32_t* dst, const Color* src, int n, const SDL_PixelFormat& f) {
#if defined(__x86_64__) || defined(__i386__)
  if (hasSsse3()) return shuffleRow(dst, src, n, f);
#endif
  shiftRow(dst, src, n, f);
}

void writeRow32(uint32_t* dst, const ColorAlpha* src, int n, const SDL_PixelFormat& f) {
  shiftRow(dst, src, n, f);
}
