/*
 * Makes host-chosen bytes fit for one line: HostText decodes UTF-8 character by character and then
 * passes the result through OneLine, which collapses spaces and hidden characters; Shortened cuts
 * a text to a UTF-8 byte budget without splitting a character.
 */
#include "app/host_text.h"

namespace {

// C0 and C1 controls, line and paragraph separators, and bidirectional marks, embeddings,
// overrides and isolates.
bool Hidden(wxUniChar::value_type c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0x200E ||
         c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

// Each character on its own, so that one invalid byte costs only itself.
wxString HostText(const std::string& bytes) {
  wxString text;
  for (size_t at = 0; at < bytes.size();) {
    const unsigned char lead = bytes[at];
    // A continuation or invalid lead byte gives 0, so it becomes U+FFFD and only one byte is
    // skipped.
    const size_t length = lead < 0x80       ? 1
                          : lead >> 5 == 6  ? 2
                          : lead >> 4 == 14 ? 3
                          : lead >> 3 == 30 ? 4
                                            : 0;
    const wxString character = length > 0 && at + length <= bytes.size()
                                   ? wxString::FromUTF8(bytes.data() + at, length)
                                   : wxString();
    if (character.empty()) {
      text += wxUniChar(0xFFFD);
      ++at;
    } else {
      text += character;
      at += length;
    }
  }
  return OneLine(text);
}

wxString OneLine(const wxString& text) {
  wxString line;
  bool gap = false;
  for (const wxUniChar c : text) {
    if (c == ' ' || Hidden(c.GetValue())) {
      // Set only after some text, so leading runs vanish and a trailing run never adds a space: "
      // a\n\tb " gives "a b".
      gap = !line.empty();
      continue;
    }
    if (gap) line += ' ';
    gap = false;
    line += c;
  }
  return line;
}

wxString Shortened(const wxString& text, size_t bytes) {
  wxString start;
  size_t used = 0;
  for (const wxUniChar c : text) {
    const auto value = c.GetValue();
    // UTF-8 width: with a budget of 2, "né" gives "n", since é takes two bytes.
    const size_t width = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
    if (used + width > bytes) break;
    used += width;
    start += c;
  }
  return start;
}
