// SHA-256 digests as the service expects them.
#pragma once

#include <string>

// The SHA-256 of the bytes of `text` as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const std::string& text);
