#pragma once

#include <libssh/libssh.h>

#include <chrono>
#include <functional>
#include <string>

class LibSshSession;

// A host setting, "name" or "name:port" ("[v6-address]:port" in brackets),
// split into its parts. Port 0 means none was given: libssh keeps its default.
struct HostAndPort {
  std::string host;
  unsigned port = 0;
};
HostAndPort SplitHostAndPort(const std::string& setting);

// Points a new session at host (with an optional ":port") as user, with the
// time-out in seconds. The known-hosts file is the only source of trusted host
// keys, and no ssh configuration file is read. False when an option is refused.
bool SetSessionTarget(ssh_session session, const std::string& hostSetting, const std::string& user,
                      long timeoutSeconds, const std::string& knownHostsFile);

// True only when the connected server's host key is listed in the known-hosts
// file and matches it.
bool ServerKeyIsKnown(ssh_session session);

// Connects the session's socket to the host and port of its options: each
// address of the host in the resolver's order, each with up to `timeout`
// (see ConnectToHost). The session keeps the host's name, under which its
// key is looked for in the known-hosts file. False when no address takes
// the connection or `stopped` holds.
bool ConnectSocket(LibSshSession& session, std::chrono::seconds timeout,
                   const std::function<bool()>& stopped = {});
