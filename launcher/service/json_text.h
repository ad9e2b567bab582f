// Reading the service's JSON replies.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// The reply text as the parser sees it: up to its first zero byte.
inline std::string UpToFirstZero(const std::string& text) {
  return text.substr(0, text.find('\0'));
}

// A member read as text: a string gives its characters, any other value its
// JSON text (the number 5 gives "5").
inline std::string AsText(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}
