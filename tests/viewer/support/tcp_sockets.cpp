/*
 * Opens and connects loopback TCP sockets. It also reads the kernel's /proc/net/tcp table to see
 * when a closed connection has reached FIN_WAIT2 at the local end, polling every 10ms for up to
 * 1000 tries, about ten seconds.
 */
#include "support/tcp_sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace testsupport {

int ListenLoopback(int backlog) {
  // SOCK_CLOEXEC keeps the listener out of programs this process later starts, and binding without
  // a port lets the kernel choose one.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd, backlog) == 0) {
    return fd;
  }
  close(fd);
  return -1;
}

int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  close(fd);
  return -1;
}

int LocalPort(int fd) {
  sockaddr_in self{};
  socklen_t len = sizeof self;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len) != 0) return -1;
  return ntohs(self.sin_port);
}

namespace {

std::string tableAddress(int port) {
  char text[16];
  // The table writes ports as four upper-case hex digits, so port 5901 gives "0100007F:170D".
  std::snprintf(text, sizeof text, "0100007F:%04X", port);
  return text;
}

bool listedAsFinWait2(const std::string& local, const std::string& remote) {
  std::ifstream table("/proc/net/tcp");
  std::string slot, from, to, state, rest;
  std::getline(table, rest);  // the column names
  // Each row is read as slot, local address, remote address and state, and the rest of the row is
  // skipped. The state 05 is the one the header's contract calls FIN_WAIT2.
  while (table >> slot >> from >> to >> state && std::getline(table, rest)) {
    if (from == local && to == remote && state == "05") return true;
  }
  return false;
}

}  // namespace

bool WaitFinWait2(int localPort, int remotePort) {
  const std::string local = tableAddress(localPort), remote = tableAddress(remotePort);
  for (int i = 0; i < 1000; ++i) {
    if (listedAsFinWait2(local, remote)) return true;
    usleep(10000);
  }
  return false;
}

}  // namespace testsupport
