// The viewer's way to a server behind a WebSocket URL.
#pragma once

#include <string>

#include "vncclient/result.h"

// Opens the WebSocket bridge to address (ws:// or wss://) with the cookie
// option's text and returns the loopback address ("127.0.0.1:port") that the
// viewer connects to at once. A URL that does not parse, a failed dial (the
// proxy, TLS verification and the WebSocket handshake included) and a failed
// listen are returned; start-up aborts with them. Once running, the bridge's
// own failures abort the viewer through throwError; a WebSocket that fails
// (rather than ends) ends the viewer's stream, with the failure as its cause.
vncclient::Result<std::string> wsProxy(const std::string& address, const std::string& cookie);

// The error that ended the viewer's stream: for an end that the WebSocket's
// failure caused, that failure; otherwise the error itself.
vncclient::Error withLinkCause(const vncclient::Error& error);
