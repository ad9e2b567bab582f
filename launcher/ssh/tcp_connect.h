// Connecting to a host by name the way ssh does: every address that the
// resolver gives, in its order, until one takes the connection. A host
// name often has an address that cannot be reached from here (::1 where
// the server listens on 127.0.0.1 only, IPv6 on an IPv4-only network).
#pragma once

#include <chrono>
#include <functional>
#include <string>

// A connected TCP socket (close-on-exec, blocking) to `host` on `port`, or
// -1 when no address takes the connection. Each address has up to `timeout`.
// `stopped`, when given, is asked every few milliseconds, and a true ends
// the tries.
int ConnectToHost(const std::string& host, unsigned port, std::chrono::seconds timeout,
                  const std::function<bool()>& stopped = {});

// Makes a connection whose peer stops answering (a dead link, while the
// connection is still open here) end within about `timeout`, also while
// nothing is sent: every wait on the socket then fails with ETIMEDOUT.
void EndSilentConnection(int fd, std::chrono::seconds timeout);
