/*
 * Opens a blocking TCP socket to a host name by trying each resolved address in turn, and sets the
 * time-outs of a connected socket. ConnectToHost resolves the name once and hands each address to
 * ConnectTo. ConnectTo starts a non-blocking connect, and AwaitConnection polls it in 50 ms slices
 * so that both the stop check and the deadline are seen. The socket is switched back to blocking
 * before it is returned. EndSilentConnection stands apart and works on any connected descriptor.
 */
#include "ssh/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

namespace {

// How often a connection in the making looks at `stopped`.
constexpr int kStopLookMs = 50;

struct AddressesFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using Addresses = std::unique_ptr<addrinfo, AddressesFree>;

Addresses Resolve(const std::string& host, unsigned port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port goes in as its decimal text, and AI_NUMERICSERV keeps getaddrinfo from looking it up
  // as a service name.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  // A failed lookup gives a null list, so the caller's loop tries no address and returns -1.
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return nullptr;
  return Addresses(list);
}

bool Stopped(const std::function<bool()>& stopped) { return stopped && stopped(); }

// Waits until the connection in the making is made or refused, the time-out
// passes or `stopped` holds; true only when it is made.
bool AwaitConnection(int fd, std::chrono::seconds timeout, const std::function<bool()>& stopped) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (Stopped(stopped) || std::chrono::steady_clock::now() >= deadline) return false;
    pollfd look{fd, POLLOUT, 0};
    // Polling in short slices rather than for the whole time-out lets `stopped` and the deadline
    // be checked every 50 ms.
    const int ready = poll(&look, 1, kStopLookMs);
    if (ready < 0 && errno != EINTR) return false;
    // An interrupted poll, or one with nothing ready yet, goes back to the stop and deadline
    // checks.
    if (ready <= 0) continue;
    int error = 0;
    socklen_t length = sizeof error;
    // A refused connection also shows as writable; only SO_ERROR tells it apart from a made one.
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
}

int ConnectTo(const addrinfo& address, std::chrono::seconds timeout,
              const std::function<bool()>& stopped) {
  const int fd = socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                        address.ai_protocol);
  if (fd < 0) return -1;
  // A connect that completes at once needs no wait. Any error other than EINPROGRESS fails this
  // address straight away.
  const bool made = connect(fd, address.ai_addr, address.ai_addrlen) == 0 ||
                    (errno == EINPROGRESS && AwaitConnection(fd, timeout, stopped));
  // The non-blocking flag is cleared so that the caller gets a blocking socket. If that fails, the
  // descriptor is closed rather than returned half set up.
  if (!made || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int ConnectToHost(const std::string& host, unsigned port, std::chrono::seconds timeout,
                  const std::function<bool()>& stopped) {
  const Addresses addresses = Resolve(host, port);
  for (const addrinfo* address = addresses.get(); address != nullptr && !Stopped(stopped);
       address = address->ai_next) {
    if (const int fd = ConnectTo(*address, timeout, stopped); fd >= 0) return fd;
  }
  return -1;
}

// Data left unanswered for the time-out ends the connection; so do
// keep-alive probes, which begin after a third of it without traffic.
void EndSilentConnection(int fd, std::chrono::seconds timeout) {
  const int on = 1;
  // For a 30 s time-out, the first probe follows 10 s of silence and the next ones come every 5 s,
  // while data unacknowledged for 30000 ms ends the connection. A time-out under 3 s still gives 1
  // s for both idle and interval.
  const int idle = std::max<int>(1, static_cast<int>(timeout.count() / 3));
  const int interval = std::max(1, idle / 2);
  const unsigned unanswered = static_cast<unsigned>(timeout.count()) * 1000;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &unanswered, sizeof unanswered);
}
