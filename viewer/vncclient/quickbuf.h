// A read cursor over one rectangle's inflated bytes. Running out of bytes is
// reported as false or null, and the tile parser words the failure.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vncclient {

struct QuickBuf {
  const uint8_t* buf = nullptr;
  size_t len = 0;
  size_t off = 0;  // the read position

  size_t Len() const { return len - off; }

  // The next byte, or false when none is left.
  bool ReadByte(uint8_t& b) {
    if (off == len) return false;
    b = buf[off++];
    return true;
  }

  // The next n bytes as one block, or null when fewer are left.
  const uint8_t* Next(size_t n) {
    if (Len() < n) return nullptr;
    const uint8_t* block = buf + off;
    off += n;
    return block;
  }
};

}  // namespace vncclient
