#include "ws_url.h"

#include <boost/url/parse.hpp>
#include <boost/url/src.hpp>  // Boost.URL compiled here, header-only

namespace {

vncclient::Error parseError(const std::string& address, const std::string& why) {
  return vncclient::Err("parse \"" + address + "\": " + why);
}

}  // namespace

bool isPortNumber(const std::string& port) {
  // Five digits at most keep stoi within int range: "00080" passes and gives 80, while "0" and
  // "70000" fail the range check.
  if (port.empty() || port.size() > 5) return false;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
  }
  const int n = std::stoi(port);
  return n >= 1 && n <= 65535;
}

vncclient::Result<WsUrl> parseWsUrl(const std::string& address) {
  auto parsed = boost::urls::parse_uri(address);
  if (!parsed) return parseError(address, "not a valid URL (" + parsed.error().message() + ")");
  const boost::urls::url_view& u = *parsed;

  WsUrl url;
  if (u.scheme_id() == boost::urls::scheme::wss) {
    url.secure = true;
  } else if (u.scheme_id() != boost::urls::scheme::ws) {
    return parseError(address, "not a ws:// or wss:// URL");
  }
  if (u.has_userinfo()) return parseError(address, "user information is not supported");
  url.host = u.host_address();
  if (url.host.empty()) return parseError(address, "missing host");

  url.port = url.secure ? "443" : "80";
  if (u.has_port() && !u.port().empty()) {
    if (!isPortNumber(u.port())) return parseError(address, "invalid port");
    url.port = u.port();
  }
  url.authority = std::string(u.encoded_host());
  if (u.has_port() && !u.port().empty()) url.authority += ":" + url.port;
  url.hostPort = std::string(u.encoded_host()) + ":" + url.port;

  url.target = std::string(u.encoded_path());
  // An empty path becomes "/"; the query, when there is one, follows with its "?".
  if (url.target.empty()) url.target = "/";
  if (u.has_query()) url.target += "?" + std::string(u.encoded_query());
  return url;
}
