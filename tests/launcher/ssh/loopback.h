// Plain TCP on 127.0.0.1 for the tunnel's and the forward's tests: a
// listener on a free port, a client, bounded reads and an echo server.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace loopback {

inline sockaddr_in Address(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Whether the test script runs this program where localhost resolves to
// ::1 first, as on a Debian installation: a connection to localhost then
// meets first an address where no test server listens.
inline bool LocalhostIsV6FirstHere() { return std::getenv("PELLUCARD_TEST_V6_FIRST_HOSTS"); }

inline bool LocalhostResolvesToV6First() {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo("localhost", nullptr, &hints, &list) != 0) return false;
  const bool v6 = list->ai_family == AF_INET6;
  freeaddrinfo(list);
  return v6;
}

// A listening socket; port 0 picks a free one.
class Listener {
 public:
  explicit Listener(uint16_t wanted = 0) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Address(wanted);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
      close(fd);
      fd = -1;
      return;
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~Listener() {
    if (fd >= 0) close(fd);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // The next connection, or -1 when none comes within `ms`.
  int Accept(int ms) const {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1 ? accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  }

  int fd = -1;
  uint16_t port = 0;
};

// A port that nothing listens on now.
inline uint16_t FreePort() { return Listener().port; }

// A connected client socket, or -1 with errno set.
inline int Connect(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Address(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  const int error = errno;
  close(fd);
  errno = error;
  return -1;
}

inline bool SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t sent = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    done += static_cast<size_t>(sent);
  }
  return true;
}

// Reads until `count` bytes have come, the peer closes or `ms` pass.
inline std::string Receive(int fd, size_t count, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::string received;
  while (received.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) break;
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  return received;
}

// True when the peer closes within `ms` (after any data it still sends).
inline bool PeerCloses(int fd, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) != 1) return false;
    char buffer[4096];
    if (recv(fd, buffer, sizeof buffer, 0) <= 0) return true;
  }
}

// Echoes what each of `clients` clients, one after the other, sends until it
// closes, on a port with room for a forward `kForwardOffset` above it.
class EchoServer {
 public:
  static constexpr int kForwardOffset = 4000;

  explicit EchoServer(int clients = 1) {
    thread = std::thread([this, clients] {
      for (int i = 0; i < clients; ++i) {
        const int client = listener->Accept(30000);
        if (client < 0) return;
        char buffer[4096];
        ssize_t n;
        while ((n = recv(client, buffer, sizeof buffer, 0)) > 0) {
          SendAll(client, std::string(buffer, static_cast<size_t>(n)));
        }
        close(client);
      }
    });
  }
  ~EchoServer() { Stop(); }
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  // Ends the server, also before all its clients came.
  void Stop() {
    if (!thread.joinable()) return;
    if (listener->fd >= 0) shutdown(listener->fd, SHUT_RDWR);
    thread.join();
  }

  uint16_t Port() const { return listener->port; }

 private:
  static std::unique_ptr<Listener> ListenerBelowAFreePort() {
    for (;;) {
      auto candidate = std::make_unique<Listener>();
      if (candidate->port + kForwardOffset < 65536 &&
          Listener(static_cast<uint16_t>(candidate->port + kForwardOffset)).fd >= 0) {
        return candidate;
      }
    }
  }

  std::unique_ptr<Listener> listener = ListenerBelowAFreePort();
  std::thread thread;
};

}  // namespace loopback
