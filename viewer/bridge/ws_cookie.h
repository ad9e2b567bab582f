// The Cookie header that the WebSocket request carries for the -cookie option.
#pragma once

#include <string>

#include "vncclient/result.h"

// The header's value for the cookie text "name=value": name and value with the
// white space around them removed, anything behind a second "=" dropped, and
// "; Secure" appended for a wss:// connection. A text without "=" is a name
// with an empty value. Empty when cookie is empty (no header). A name or value
// that a Cookie header cannot carry is an error; the error never quotes the
// cookie, which is a session secret.
vncclient::Result<std::string> cookieHeader(const std::string& cookie, bool secure);
