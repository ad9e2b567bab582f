// The RFB pixel format record and its 16-byte wire form.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vncclient/net_conn.h"
#include "vncclient/result.h"

namespace vncclient {

struct PixelFormat {
  uint8_t BPP = 0;
  uint8_t Depth = 0;
  bool BigEndian = false;
  bool TrueColor = false;
  uint16_t RedMax = 0;
  uint16_t GreenMax = 0;
  uint16_t BlueMax = 0;
  uint8_t RedShift = 0;
  uint8_t GreenShift = 0;
  uint8_t BlueShift = 0;

  bool operator==(const PixelFormat&) const = default;
};

Status ReadPixelFormat(Reader& r, PixelFormat& pf);
Result<std::array<uint8_t, 16>> WritePixelFormat(const PixelFormat& pf);

// The record as %#v prints it: vncclient.PixelFormat{BPP:0x20, ...}.
std::string FormatPixelFormat(const PixelFormat& pf);

}  // namespace vncclient
