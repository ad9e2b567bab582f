/*
 * Decodes the text rune by rune, turns stray bytes into Latin-1 characters and controls into
 * U+FFFD, and re-encodes each rune as UTF-8.
 */
#include "readable_text.h"

#include "vncclient/utf8.h"

namespace {

bool isControl(char32_t r) { return r < 0x20 || (r >= 0x7F && r <= 0x9F); }

}  // namespace

std::string readableText(const std::string& text) {
  std::string shown;
  for (size_t at = 0; at < text.size();) {
    auto [rune, size] = vncclient::DecodeRune(text.data() + at, text.size() - at);
    // Size 1 separates an invalid byte from a real U+FFFD, which takes three bytes; byte 0xE9 then
    // becomes U+00E9.
    if (rune == vncclient::kReplacementChar && size == 1) {
      rune = static_cast<unsigned char>(text[at]);  // Latin-1
    }
    at += size;
    // Drops the CR of a CR LF pair; the LF that follows stays as the line break.
    if (rune == '\r' && at < text.size() && text[at] == '\n') continue;
    if (rune == '\t') rune = ' ';
    if (rune != '\n' && isControl(rune)) rune = vncclient::kReplacementChar;
    shown += vncclient::EncodeRune(rune);
  }
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  return shown;
}
