// How one pixel value is read from its bytes and turned into red, green and
// blue by the connection's pixel format. Raw and the rich cursor share it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vncclient/encoding.h"
#include "vncclient/pixel_format.h"

namespace vncclient {

// Every pixel takes BPP / 8 bytes, also for the sizes that RFB does not allow.
inline size_t BytesPerPixel(const PixelFormat& pf) { return pf.BPP / 8; }

// The value of the pixel at p: 8, 16 or 32 bits in the format's byte order,
// and 0 for any other size.
inline uint32_t PixelValue(const PixelFormat& pf, const uint8_t* p) {
  switch (pf.BPP) {
    case 8:
      return p[0];
    case 16:
      return pf.BigEndian ? uint32_t{p[0]} << 8 | p[1] : uint32_t{p[1]} << 8 | p[0];
    case 32:
      return pf.BigEndian
                 ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                 : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
    default:
      return 0;
  }
}

// One true-colour component, unscaled: a maximum of 31 gives 0 to 31.
inline uint8_t ColorComponent(uint32_t value, uint8_t shift, uint16_t max) {
  return shift >= 32 ? 0 : static_cast<uint8_t>((value >> shift) & max);
}

// A colour-map value beyond the 256 entries reads as black.
inline Color ValueToColor(const PixelFormat& pf, const std::array<Color, 256>& map,
                          uint32_t value) {
  if (pf.TrueColor) {
    return Color{ColorComponent(value, pf.RedShift, pf.RedMax),
                 ColorComponent(value, pf.GreenShift, pf.GreenMax),
                 ColorComponent(value, pf.BlueShift, pf.BlueMax)};
  }
  return value < map.size() ? map[value] : Color{};
}

inline Color PixelToColor(const PixelFormat& pf, const std::array<Color, 256>& map,
                          const uint8_t* bytes) {
  return ValueToColor(pf, map, PixelValue(pf, bytes));
}

}  // namespace vncclient
