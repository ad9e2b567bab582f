/*
 * Prepares a libssh session for a host setting and then connects its socket. SplitHostAndPort
 * turns the setting into a host and a port. SetSessionTarget puts them, with the user, the
 * time-out and the known-hosts file, into the session's options. ConnectSocket later reads the
 * host and port back from those options and opens the TCP connection through ConnectToHost, so
 * SetSessionTarget has to run before it. ServerKeyIsKnown checks the server's key once the session
 * is connected.
 */
#include "ssh/ssh_target.h"

#include <charconv>

#include "ssh/libssh_session.h"
#include "ssh/tcp_connect.h"

namespace {

// Accepts only a whole decimal number up to 65535. Anything else gives 0, which callers treat as
// no port: an empty string, a sign, leading or trailing text, or a larger value. For example
// "2222" gives 2222, while "22x" and "70000" both give 0.
unsigned ParsePort(const std::string& text) {
  unsigned port = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port > 65535) return 0;
  return port;
}

}  // namespace

HostAndPort SplitHostAndPort(const std::string& setting) {
  // A bracketed address: "[::1]:2200" gives host "::1" and port 2200, and "[::1]" gives port 0.
  // Without a closing ']' the whole setting stays the host.
  if (setting.starts_with('[')) {
    auto close = setting.find(']');
    if (close == std::string::npos) return {setting, 0};
    std::string host = setting.substr(1, close - 1);
    if (close + 1 < setting.size() && setting[close + 1] == ':')
      return {host, ParsePort(setting.substr(close + 2))};
    return {host, 0};
  }
  auto colon = setting.find(':');
  // Two or more colons mark an unbracketed IPv6 address such as "fe80::1", which is kept whole and
  // given no port.
  if (colon == std::string::npos || setting.find(':', colon + 1) != std::string::npos)
    return {setting, 0};
  return {setting.substr(0, colon), ParsePort(setting.substr(colon + 1))};
}

bool SetSessionTarget(ssh_session session, const std::string& hostSetting, const std::string& user,
                      long timeoutSeconds, const std::string& knownHostsFile) {
  HostAndPort target = SplitHostAndPort(hostSetting);
  bool processConfig = false;
  bool ok =
      ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) == SSH_OK &&
      ssh_options_set(session, SSH_OPTIONS_HOST, target.host.c_str()) == SSH_OK &&
      ssh_options_set(session, SSH_OPTIONS_USER, user.c_str()) == SSH_OK &&
      ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeoutSeconds) == SSH_OK &&
      ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, knownHostsFile.c_str()) == SSH_OK &&
      ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHostsFile.c_str()) == SSH_OK;
  // Port 0 sets nothing, so libssh keeps its default port.
  if (ok && target.port != 0)
    ok = ssh_options_set(session, SSH_OPTIONS_PORT, &target.port) == SSH_OK;
  return ok;
}

bool ServerKeyIsKnown(ssh_session session) {
  return ssh_session_is_known_server(session) == SSH_KNOWN_HOSTS_OK;
}

bool ConnectSocket(LibSshSession& session, std::chrono::seconds timeout,
                   const std::function<bool()>& stopped) {
  char* host = nullptr;
  unsigned port = 0;
  // libssh allocates the returned host string, so it is copied into name and freed before anything
  // else can fail.
  if (ssh_options_get(session.handle, SSH_OPTIONS_HOST, &host) != SSH_OK) return false;
  const std::string name = host;
  ssh_string_free_char(host);
  if (ssh_options_get_port(session.handle, &port) != SSH_OK) return false;
  const int fd = ConnectToHost(name, port, timeout, stopped);
  return fd >= 0 && session.UseSocket(fd);
}
