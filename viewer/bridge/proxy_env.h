// The HTTP proxy for a WebSocket connection, from the usual environment
// variables: https_proxy or HTTPS_PROXY for wss://, http_proxy for ws://
// (not HTTP_PROXY, which a CGI request can set), unless no_proxy or NO_PROXY
// names the host.
#pragma once

#include <optional>
#include <string>

#include "vncclient/result.h"

struct HttpProxy {
  std::string host;           // IPv6 without brackets
  std::string port;           // 80 when the variable names none
  std::string authorization;  // "Basic ..." from the variable's user and password, or empty
};

// The proxy for a connection to host:port; none when no variable asks for one.
// A variable that is not an http:// proxy URL is an error.
vncclient::Result<std::optional<HttpProxy>> proxyFromEnvironment(bool secure,
                                                                 const std::string& host,
                                                                 const std::string& port);

// Whether the no_proxy list (comma-separated: "*", host names that also match
// their sub-domains, IP addresses or networks in CIDR form, each with an
// optional ":port") exempts host:port from the proxy.
bool noProxyMatches(const std::string& noProxy, const std::string& host, const std::string& port);
