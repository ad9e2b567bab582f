/*
 * Parses "major.minor.patch", allowing white space before each number, and orders triples
 * lexicographically, but only when both parsed completely.
 */
#include "service/version_triple.h"

#include <cctype>
#include <charconv>
#include <tuple>

namespace {

// Reads one "%d" at `at`, moving it past the number; false when none is there.
bool ReadNumber(const std::string& text, size_t& at, int32_t& number) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  // The sign is consumed here, so from_chars sees digits only.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  if (first == last || !std::isdigit(static_cast<unsigned char>(*first))) return false;
  int64_t value = 0;
  auto [end, error] = std::from_chars(first, last, value);
  // The +1 for negatives admits INT32_MIN: "-2147483648" is accepted, "2147483648" is not.
  if (error != std::errc() || value > INT32_MAX + int64_t(negative)) return false;
  number = static_cast<int32_t>(negative ? -value : value);
  at += end - first;
  return true;
}

}  // namespace

VersionTriple::VersionTriple(const std::string& text) {
  size_t at = 0;
  // The && chain stops at the first failure, so "3.0" leaves major 3, minor 0, patch 0 and
  // complete false.
  complete = ReadNumber(text, at, major) && at < text.size() && text[at++] == '.' &&
             ReadNumber(text, at, minor) && at < text.size() && text[at++] == '.' &&
             ReadNumber(text, at, patch);
}

bool operator<(const VersionTriple& a, const VersionTriple& b) {
  // Returning false both ways makes an incomplete triple neither smaller nor larger.
  if (!a.complete || !b.complete) return false;
  return std::tie(a.major, a.minor, a.patch) < std::tie(b.major, b.minor, b.patch);
}
