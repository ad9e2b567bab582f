// Error texts as the viewer shows and writes them: texts from outside (a
// server's reason, a bridge's failure) may be in any encoding and carry
// terminal controls.
#pragma once

#include <string>

// `text` as valid UTF-8 without control characters: a byte that starts no
// valid UTF-8 sequence is taken as a Latin-1 character, a tab becomes a
// space, CR LF a line break, and every other control character but the line
// break U+FFFD; line breaks at the end go.
std::string readableText(const std::string& text);
