// Loopback TCP connections for the bridge's tests, and what the kernel's
// table of TCP sockets says of them.
#pragma once

namespace testsupport {

// A listener on 127.0.0.1 with a port of the system's choice (LocalPort
// tells it); -1 on failure.
int ListenLoopback(int backlog);
// A connection to 127.0.0.1:port; -1 when refused.
int ConnectLoopback(int port);
// The port at this end of a socket.
int LocalPort(int fd);
// Waits (bounded) until the connection from local port to remote port, both
// on 127.0.0.1, is listed as FIN_WAIT2 at the local end: closed, and its
// close acknowledged. The table then shows it as root's, whoever had it.
bool WaitFinWait2(int localPort, int remotePort);

}  // namespace testsupport
