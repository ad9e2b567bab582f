// Clipboard texts between the server's Latin-1 and the local UTF-8.
#pragma once

#include <string>

// Each byte is the character of the same number.
std::string latin1ToUtf8(const std::string& latin1);

// The protocol's line ends: CR LF and a lone CR each become LF.
std::string withLfLineEnds(const std::string& text);
