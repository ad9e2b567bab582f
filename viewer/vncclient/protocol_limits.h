// Bounds on the lengths that a server announces before it sends the bytes.
// Each is far beyond what a real server sends; beyond it the stream is
// refused rather than trusted with an allocation.
#pragma once

#include <cstdint>
#include <string>

namespace vncclient {

inline constexpr uint32_t kMaxReasonLength = 1 << 20;       // a refusal's reason text
inline constexpr uint32_t kMaxDesktopNameLength = 1 << 16;  // the desktop's name
inline constexpr uint32_t kMaxCutTextLength = 64 << 20;     // clipboard text from the server

// The error for a length beyond its bound, e.g. "desktop name too long
// (70000 bytes, at most 65536)".
inline std::string TooLongText(const std::string& what, uint32_t length, uint32_t limit) {
  return what + " too long (" + std::to_string(length) + " bytes, at most " +
         std::to_string(limit) + ")";
}

}  // namespace vncclient
