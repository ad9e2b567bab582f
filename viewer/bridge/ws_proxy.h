// The viewer's way to a server behind a WebSocket URL.
#pragma once

#include <memory>
#include <string>

#include "vncclient/result.h"
#include "ws_bridge.h"

// Opens the WebSocket bridge to address (ws:// or wss://) with the cookie
// option's text; the viewer connects to its Address() at once, and destroys
// it once that connection has ended, which joins its thread. A URL that does
// not parse, a failed dial (the proxy, TLS verification and the WebSocket
// handshake included) and a failed listen are returned; start-up aborts with
// them. Once running, the bridge's own failures abort the viewer through
// throwErrorFromTask; a WebSocket that fails (rather than ends) ends the viewer's
// stream, with the failure as its cause.
vncclient::Result<std::unique_ptr<WsBridge>> wsProxy(const std::string& address,
                                                     const std::string& cookie);

// The error that ended the viewer's stream: for an end that the WebSocket's
// failure caused, that failure; otherwise the error itself.
vncclient::Error withLinkCause(const vncclient::Error& error);
