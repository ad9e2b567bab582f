#include "vncclient/canvas_rows.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vncclient {

namespace {

void mapColors(const Canvas32& canvas, uint32_t* dst, const uint8_t* rgb, size_t n) {
  for (size_t i = 0; i < n; ++i, rgb += 3) dst[i] = canvas.Map(Color{rgb[0], rgb[1], rgb[2]});
}

#if defined(__x86_64__) || defined(__i386__)
// One byte shuffle places the 12 bytes of four colours in their components;
// the shifts of a canvas are whole bytes.
__attribute__((target("ssse3"))) void shuffleColors(const Canvas32& canvas, uint32_t* dst,
                                                    const uint8_t* rgb, size_t n) {
  alignas(16) int8_t order[16];
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 4; ++j) order[4 * k + j] = -1;  // zero, then the opaque bits
    order[4 * k + canvas.RShift / 8] = int8_t(3 * k);
    order[4 * k + canvas.GShift / 8] = int8_t(3 * k + 1);
    order[4 * k + canvas.BShift / 8] = int8_t(3 * k + 2);
  }
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
  const __m128i opaque = _mm_set1_epi32(int(canvas.Opaque));
  size_t i = 0;
  // Each load takes 16 bytes for 12: it stops while 4 more are in the row.
  for (; i + 6 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_shuffle_epi8(v, shuffle), opaque));
  }
  mapColors(canvas, dst + i, rgb + 3 * i, n - i);
}

bool hasSsse3() {
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  return has;
}
#endif

}  // namespace

void PaintColors(const Canvas32& canvas, uint32_t* dst, const uint8_t* rgb, size_t n) {
#if defined(__x86_64__) || defined(__i386__)
  if (hasSsse3()) return shuffleColors(canvas, dst, rgb, n);
#endif
  mapColors(canvas, dst, rgb, n);
}

namespace {

// From here on an area is streamed rather than cached.
constexpr size_t kStreamedBytes = 256 * 1024;

#if defined(__SSE2__)
void streamRun(uint32_t* dst, size_t n, uint32_t value) {
  size_t i = 0;
  for (; i < n && reinterpret_cast<uintptr_t>(dst + i) % 16 != 0; ++i) dst[i] = value;
  const __m128i v = _mm_set1_epi32(int(value));
  for (; i + 4 <= n; i += 4) _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), v);
  for (; i < n; ++i) dst[i] = value;
}
#endif

}  // namespace

void PaintArea(uint32_t* dst, size_t pitch, size_t rows, size_t n, uint32_t value) {
  auto* row = reinterpret_cast<uint8_t*>(dst);
#if defined(__SSE2__)
  if (rows * n * sizeof(uint32_t) >= kStreamedBytes) {
    for (size_t j = 0; j < rows; ++j, row += pitch) {
      streamRun(reinterpret_cast<uint32_t*>(row), n, value);
    }
    _mm_sfence();  // the streamed stores are seen before what follows
    return;
  }
#endif
  for (size_t j = 0; j < rows; ++j, row += pitch)
    PaintRun(reinterpret_cast<uint32_t*>(row), n, value);
}

void PaintRun(uint32_t* dst, size_t n, uint32_t value) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(int(value));
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
#endif
  for (; i < n; ++i) dst[i] = value;
}

}  // namespace vncclient
