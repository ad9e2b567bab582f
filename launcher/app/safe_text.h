// A child's output made safe to show in a box and to pass on to a terminal:
// valid UTF-8 without control characters. The child's bytes may be in any
// encoding, and a server's text inside them may carry terminal controls.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

// Makes a stream's pieces safe as they come: every byte that starts no valid
// UTF-8 sequence and every control character but the line break and the
// tab become U+FFFD, and CR LF a line break. The end of a piece that may go
// on in the next one is held back until then.
class SafeTextFilter {
 public:
  std::string Pass(std::string_view bytes);
  // What was held back, once nothing more comes.
  std::string Finish();

 private:
  std::string Take(bool more);

  std::string held;
};

// The safe form of a whole text.
std::string SafeText(std::string_view bytes);

// A server's or a child's text for a message box: its safe form, so that an
// invalid byte costs only itself rather than the whole text.
wxString BoxText(std::string_view bytes);

// The longest start of `bytes` that does not end inside a UTF-8 sequence.
std::string_view WholeCharacters(std::string_view bytes);
