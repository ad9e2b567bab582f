/*
 * Converts between UTF-8 bytes and single code points. DecodeRune picks the sequence length from
 * the lead byte, appends six bits from each continuation byte, and on any bad input returns the
 * replacement character with size 1, so a caller can step one byte and retry. EncodeRune picks its
 * form from the value's range.
 */
#include "vncclient/utf8.h"

namespace vncclient {
namespace {

bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

DecodedRune DecodeRune(const char* p, size_t n) {
  const auto* s = reinterpret_cast<const uint8_t*>(p);
  const uint8_t b0 = s[0];
  if (b0 < 0x80) return {b0, 1};
  size_t size;
  char32_t r, min;
  // 0xC0 and 0xC1 are left out: they could only give values below 0x80.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    size = 2, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    size = 3, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    size = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacementChar, 1};
  }
  if (n < size) return {kReplacementChar, 1};
  for (size_t i = 1; i < size; ++i) {
    if (!isContinuation(s[i])) return {kReplacementChar, 1};
    r = r << 6 | (s[i] & 0x3F);
  }
  // E0 80 80 gives 0, below min 0x800, so it is rejected as overlong.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {kReplacementChar, 1};
  return {r, size};
}

std::string EncodeRune(char32_t r) {
  std::string s;
  if (r < 0x80) {
    s += static_cast<char>(r);
  } else if (r < 0x800) {
    s += static_cast<char>(0xC0 | r >> 6);
    s += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    s += static_cast<char>(0xE0 | r >> 12);
    s += static_cast<char>(0x80 | (r >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | r >> 18);
    s += static_cast<char>(0x80 | (r >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (r >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (r & 0x3F));
  }
  return s;
}

}  // namespace vncclient
