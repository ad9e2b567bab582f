// Building a rectangle's colour list fast. A std::vector<Color> is grown only
// by appending blocks from memory that is already written (a row, a tile
// band), which is one copy at memory speed; resizing it
// would first construct every colour one by one.
#pragma once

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

}  // namespace vncclient
