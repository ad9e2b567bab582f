/*
 * Chooses an HTTP proxy for a WebSocket dial from environment variables. The proxy variable is
 * read first, and only when it is set does the no_proxy list get checked. Only then is the value
 * parsed as a URL, so a host that the list exempts never fails on a malformed proxy value.
 * noProxyMatches lowercases and trims each comma-separated entry, splits off an optional port, and
 * matches the host by name suffix on a dot boundary or by CIDR network.
 */
#include "proxy_env.h"

#include <openssl/evp.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>
#include <boost/url/parse.hpp>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ws_url.h"

namespace {

std::string getEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Returns the first non-empty value in the given order, so a lowercase name set to the empty
// string falls through to the uppercase one.
std::string firstSet(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    std::string v = getEnv(n);
    if (!v.empty()) return v;
  }
  return "";
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// EVP_EncodeBlock writes 4 characters for each 3 input bytes plus a terminating NUL. Its count
// excludes the NUL, so the resize drops it. For example, "a:b" gives 4 characters in a 5-byte
// buffer.
std::string base64(const std::string& in) {
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(in.data()),
                                static_cast<int>(in.size()));
  out.resize(n);
  return out;
}

// Splits a no_proxy entry into its host part and an optional port.
void splitEntry(std::string_view entry, std::string_view& host, std::string_view& port) {
  host = entry;
  port = {};
  // For "[::1]:8080", host is "::1" and port is "8080". With no closing bracket, the whole entry
  // stays the host and has no port.
  if (entry.starts_with('[')) {  // [v6] or [v6]:port
    const size_t close = entry.find(']');
    if (close == std::string_view::npos) return;
    host = entry.substr(1, close - 1);
    if (entry.size() > close + 1 && entry[close + 1] == ':') port = entry.substr(close + 2);
    return;
  }
  const size_t colon = entry.find(':');
  // Only an entry with exactly one colon is host:port; a bare IPv6 address such as "::1" stays
  // whole as the host.
  if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
    host = entry.substr(0, colon);
    port = entry.substr(colon + 1);
  }
}

bool inNetwork(std::string_view cidr, const std::string& host) {
  boost::system::error_code ec;
  const auto addr = boost::asio::ip::make_address(host, ec);
  if (ec) return false;
  if (addr.is_v4()) {
    const auto net = boost::asio::ip::make_network_v4(cidr, ec);
    return !ec && addr.to_v4() >= net.network() && addr.to_v4() <= net.broadcast();
  }
  const auto net = boost::asio::ip::make_network_v6(cidr, ec);
  return !ec && boost::asio::ip::make_network_v6(addr.to_v6(), net.prefix_length()).canonical() ==
                    net.canonical();
}

bool hostMatches(std::string_view pattern, const std::string& host) {
  if (pattern.find('/') != std::string_view::npos) return inNetwork(pattern, host);
  // A leading dot is ignored, so ".example.com" and "example.com" both match "example.com" and
  // "a.example.com", but not "badexample.com".
  if (pattern.starts_with('.')) pattern.remove_prefix(1);
  // Empty entries (from ",," or a lone ".") match nothing.
  if (pattern.empty()) return false;
  if (host == pattern) return true;
  return host.size() > pattern.size() && host.ends_with(pattern) &&
         host[host.size() - pattern.size() - 1] == '.';
}

vncclient::Result<HttpProxy> parseProxy(const std::string& value) {
  const std::string text = value.find("://") == std::string::npos ? "http://" + value : value;
  const auto bad = [&](const std::string& why) {
    return vncclient::Err("proxy \"" + value + "\": " + why);
  };
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) return bad(parsed.error().message());
  const boost::urls::url_view& u = *parsed;
  if (u.scheme_id() != boost::urls::scheme::http) return bad("only http:// proxies are supported");

  HttpProxy proxy;
  proxy.host = u.host_address();
  if (proxy.host.empty()) return bad("missing host");
  // Also used when the URL has a colon but no port digits.
  proxy.port = "80";
  if (u.has_port() && !u.port().empty()) {
    if (!isPortNumber(u.port())) return bad("invalid port");
    proxy.port = u.port();
  }
  // User and password are joined by a colon and base64-encoded into the Basic credentials.
  if (u.has_userinfo()) {
    proxy.authorization =
        "Basic " + base64(std::string(u.user()) + ":" + std::string(u.password()));
  }
  return proxy;
}

}  // namespace

bool noProxyMatches(const std::string& noProxy, const std::string& host, const std::string& port) {
  const std::string h = lower(host);
  std::string_view rest(noProxy);
  // Entries are tried in order, and the first match wins.
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    const std::string entry = lower(trim(rest.substr(0, comma)));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (entry == "*") return true;
    std::string_view pattern, entryPort;
    splitEntry(entry, pattern, entryPort);
    // An entry with a port exempts only that port; an entry without one exempts every port.
    if (!entryPort.empty() && entryPort != port) continue;
    if (hostMatches(pattern, h)) return true;
  }
  return false;
}

vncclient::Result<std::optional<HttpProxy>> proxyFromEnvironment(bool secure,
                                                                 const std::string& host,
                                                                 const std::string& port) {
  const std::string value =
      secure ? firstSet({"https_proxy", "HTTPS_PROXY"}) : getEnv("http_proxy");
  if (value.empty()) return std::optional<HttpProxy>();
  if (noProxyMatches(firstSet({"no_proxy", "NO_PROXY"}), host, port)) {
    return std::optional<HttpProxy>();
  }
  auto proxy = parseProxy(value);
  if (!proxy) return proxy.error();
  return std::optional<HttpProxy>(std::move(*proxy));
}
