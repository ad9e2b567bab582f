// Numbers in lower-case hexadecimal with the 0x prefix, as error texts and
// record dumps print them: 0x0, 0x10, 0xff.
#pragma once

#include <cstdint>
#include <string>

namespace vncclient {

inline std::string HexText(uint64_t v) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char buf[16];
  int n = 0;
  do {
    buf[n++] = kDigits[v % 16];
    v /= 16;
  } while (v != 0);
  std::string s = "0x";
  while (n > 0) s += buf[--n];
  return s;
}

}  // namespace vncclient
