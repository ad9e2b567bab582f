/*
 * Builds the Cookie header value from the -cookie option's text. The text is cut at its first '=',
 * and the name and value are trimmed. The name must be an HTTP token, and the value must be
 * cookie-octets, optionally inside double quotes. Errors describe the problem without quoting the
 * text.
 */
#include "ws_cookie.h"

#include <string_view>

namespace {

std::string_view trimSpace(std::string_view s) {
  constexpr std::string_view space = " \t\r\n\v\f";
  const size_t first = s.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// A token character of HTTP, which a cookie name is made of.
bool isTokenChar(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) ==
         std::string_view::npos;
}

// A cookie-octet: visible ASCII except DQUOTE, comma, semicolon and backslash.
bool isCookieOctet(unsigned char c) {
  return c > 0x20 && c < 0x7f && c != '"' && c != ',' && c != ';' && c != '\\';
}

bool validName(std::string_view name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!isTokenChar(c)) return false;
  }
  return true;
}

bool validValue(std::string_view value) {
  // Quotes are accepted only as a pair around the whole value; a lone quote fails, because '"' is
  // not a cookie-octet.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  for (unsigned char c : value) {
    if (!isCookieOctet(c)) return false;
  }
  return true;
}

}  // namespace

vncclient::Result<std::string> cookieHeader(const std::string& cookie, bool secure) {
  if (cookie.empty()) return std::string();
  const std::string_view text(cookie);
  const size_t eq = text.find('=');
  const std::string_view name = trimSpace(text.substr(0, eq));
  std::string_view value;
  if (eq != std::string_view::npos) {
    // The value stops at a second '=' or at the end. For example, "sid = abc=def" gives the name
    // "sid" and the value "abc".
    value = trimSpace(text.substr(eq + 1, text.find('=', eq + 1) - (eq + 1)));
  }
  if (!validName(name))
    return vncclient::Err(
        "cookie: the name is empty or holds a character that a Cookie header cannot carry");
  if (!validValue(value))
    return vncclient::Err("cookie: the value holds a character that a Cookie header cannot carry");

  std::string header = std::string(name) + "=" + std::string(value);
  if (secure) header += "; Secure";
  return header;
}
