#include "app/safe_text.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// How many bytes the character at the start of the non-empty `bytes` takes:
// 0 when no valid UTF-8 sequence starts there, more than there are when
// `bytes` ends inside one.
size_t SequenceLength(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // The second byte's range, narrower where it would make an overlong form,
  // a surrogate or a character beyond U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) return length;
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

// C0 but the line break and the tab, DEL, and C1 (U+0080 to U+009F).
bool IsControl(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return (lead < 0x20 && lead != '\n' && lead != '\t') || lead == 0x7F;
  return lead == 0xC2 && static_cast<unsigned char>(character[1]) <= 0x9F;
}

}  // namespace

std::string SafeTextFilter::Pass(std::string_view bytes) {
  held.append(bytes);
  return Take(true);
}

std::string SafeTextFilter::Finish() { return Take(false); }

std::string SafeTextFilter::Take(bool more) {
  std::string safe;
  size_t at = 0;
  while (at < held.size()) {
    const std::string_view rest = std::string_view(held).substr(at);
    const size_t length = SequenceLength(rest);
    if (more && (length > rest.size() || rest == "\r")) break;
    if (rest.starts_with("\r\n")) {
      ++at;
      continue;
    }
    const std::string_view character = rest.substr(0, length);
    safe += length == 0 || length > rest.size() || IsControl(character) ? kReplacement : character;
    at += length == 0 || length > rest.size() ? 1 : length;
  }
  held.erase(0, at);
  return safe;
}

std::string SafeText(std::string_view bytes) {
  SafeTextFilter filter;
  std::string safe = filter.Pass(bytes);
  return safe + filter.Finish();
}

wxString BoxText(std::string_view bytes) { return wxString::FromUTF8(SafeText(bytes)); }

std::string_view WholeCharacters(std::string_view bytes) {
  for (size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const std::string_view last = bytes.substr(bytes.size() - back);
    if (SequenceLength(last) > back) return bytes.substr(0, bytes.size() - back);
    if ((static_cast<unsigned char>(last[0]) & 0xC0) != 0x80) break;
  }
  return bytes;
}
