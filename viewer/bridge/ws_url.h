// A ws:// or wss:// address taken apart into what the WebSocket dial needs.
#pragma once

#include <string>

#include "vncclient/result.h"

struct WsUrl {
  bool secure = false;    // wss://: TLS to the server
  std::string host;       // name or address to connect to and verify (IPv6 without brackets)
  std::string port;       // decimal; the scheme's port when the URL names none
  std::string authority;  // the Host header: host, and the port when the URL names one
  std::string hostPort;   // host and port as a proxy's CONNECT names them
  std::string target;     // path and query; "/" when the URL has no path
};

// Whether port is a decimal TCP port number, 1 to 65535.
bool isPortNumber(const std::string& port);

// Parses address, which must be a ws:// or wss:// URL with a host.
vncclient::Result<WsUrl> parseWsUrl(const std::string& address);
