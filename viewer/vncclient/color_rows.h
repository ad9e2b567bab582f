// Building a rectangle's colour list fast. A std::vector<Color> is grown only
// by appending blocks from memory that is already written (a row, a tile
// band, a run of one colour), which is one copy at memory speed; resizing it
// would first construct every colour one by one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vncclient/encoding.h"

namespace vncclient {

// Room for n colours that is written before it is read; nothing clears it.
template <size_t N>
struct ColorScratch {
  alignas(Color) uint8_t bytes[N * sizeof(Color)];
  Color* data() { return reinterpret_cast<Color*>(bytes); }
  uint8_t* raw() { return bytes; }
};

inline void AppendColors(std::vector<Color>& colors, const Color* first, size_t n) {
  colors.insert(colors.end(), first, first + n);
}

// Appends n copies of c.
inline void AppendFill(std::vector<Color>& colors, size_t n, Color c) {
  constexpr size_t kBlock = 1024;
  ColorScratch<kBlock> block;
  const size_t k = std::min(n, kBlock);
  std::fill_n(block.data(), k, c);
  colors.reserve(colors.size() + n);
  for (size_t done = 0; done < n; done += k)
    AppendColors(colors, block.data(), std::min(k, n - done));
}

}  // namespace vncclient
