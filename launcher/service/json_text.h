// Reading the service's JSON replies.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// The reply text as the parser sees it: up to its first zero byte.
inline std::string UpToFirstZero(const std::string& text) {
  return text.substr(0, text.find('\0'));
}

// A member read as text: a string gives its characters, a number its JSON
// text (the number 5 gives "5"). Any other value throws the library's type
// error: an array or object is never written out, however deep it nests.
inline std::string AsText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return value.dump();
  throw nlohmann::json::type_error::create(302, "not a text", &value);
}
