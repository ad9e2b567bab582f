// Version texts of the form major.minor.patch.
#pragma once

#include <cstdint>
#include <string>

struct VersionTriple {
  // Reads "%d.%d.%d" from the start of `text` (white space before each
  // number, text after the third one ignored). A text that does not give
  // all three numbers makes an incomplete triple.
  explicit VersionTriple(const std::string& text);

  int32_t major = 0;
  int32_t minor = 0;
  int32_t patch = 0;
  bool complete = false;
};

// Major, then minor, then patch; incomplete triples are neither smaller nor
// larger than anything.
bool operator<(const VersionTriple& a, const VersionTriple& b);
