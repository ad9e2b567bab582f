// UTF-8 decoding with the usual replacement rule: a byte that does not start
// a valid sequence (overlong forms and surrogates included) decodes as
// U+FFFD and consumes one byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vncclient {

struct DecodedRune {
  char32_t rune;
  size_t size;  // bytes consumed, at least 1
};

inline constexpr char32_t kReplacementChar = 0xFFFD;

// Decodes the character at the start of the non-empty text p[0..n).
DecodedRune DecodeRune(const char* p, size_t n);

// The UTF-8 form of one character.
std::string EncodeRune(char32_t r);

}  // namespace vncclient
