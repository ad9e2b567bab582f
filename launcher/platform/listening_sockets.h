// Which local TCP ports a process itself listens on, from /proc: the
// sockets among its open files matched against the kernel's socket tables.
#pragma once

#include <set>

// The ports on which process `pid` holds a listening TCP socket that a
// connection to 127.0.0.1 reaches (bound to 127.0.0.1 or to every IPv4
// address) and that this process does not hold as well: a child that has
// not yet run its program holds copies of all of ours. Empty when the
// process is gone or its files cannot be read, and for this process itself.
std::set<int> LoopbackListeningPorts(long pid);

// True when `pid` listens on every one of `ports` in that way.
bool ListensOnAll(long pid, const std::set<int>& ports);
