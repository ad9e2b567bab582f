// Which ports a process itself listens on, against real sockets of child
// processes.
#include "platform/listening_sockets.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// A TCP socket bound to `address` on a free port, listening when asked;
// its port, or 0.
struct Socket {
  Socket(const std::string& address, bool listening) {
    const bool v6 = address.find(':') != std::string::npos;
    fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
      in6->sin6_family = AF_INET6;
      inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
      length = sizeof *in6;
    } else {
      auto* in = reinterpret_cast<sockaddr_in*>(&storage);
      in->sin_family = AF_INET;
      inet_pton(AF_INET, address.c_str(), &in->sin_addr);
      length = sizeof *in;
    }
    auto* any = reinterpret_cast<sockaddr*>(&storage);
    if (bind(fd, any, length) != 0 || (listening && listen(fd, 1) != 0) ||
        getsockname(fd, any, &length) != 0) {
      return;
    }
    port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                    : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
  }
  ~Socket() { close(fd); }

  int fd = -1;
  int port = 0;
};

// A child process that holds a socket of its own, made as Socket makes it,
// until Release; it also holds copies of whatever this process holds.
class Child {
 public:
  Child(const std::string& address, bool listening) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    pid = fork();
    if (pid == 0) {
      close(release[1]);
      const Socket socket(address, listening);
      (void)!write(ready[1], &socket.port, sizeof socket.port);
      char c;
      (void)!read(release[0], &c, 1);
      _exit(0);
    }
    pollfd p{ready[0], POLLIN, 0};
    if (pid > 0 && poll(&p, 1, 10000) == 1) (void)!read(ready[0], &port, sizeof port);
    close(ready[0]);
    close(ready[1]);
    close(release[0]);
  }
  ~Child() { Release(); }

  // Ends the child and waits for it.
  void Release() {
    if (pid <= 0 || release[1] < 0) return;
    close(release[1]);
    release[1] = -1;
    waitpid(pid, nullptr, 0);
  }

  pid_t pid = -1;
  int port = 0;

 private:
  int release[2] = {-1, -1};
};

TEST(LoopbackListeningPorts, AreThePortsOfTheProcesssOwnListenersThatLoopbackReaches) {
  const struct {
    const char* address;
    bool listening;
    bool counted;
  } cases[] = {
      {"127.0.0.1", true, true},
      {"0.0.0.0", true, true},
      {"::1", true, false},
      {"127.0.0.1", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + (c.listening ? " listening" : " bound"));
    Child child(c.address, c.listening);
    ASSERT_NE(child.port, 0);
    EXPECT_EQ(LoopbackListeningPorts(child.pid).contains(child.port), c.counted);
    EXPECT_EQ(ListensOnAll(child.pid, {child.port}), c.counted);
  }
}

// A listener that a child only shares with this process (as between fork
// and exec) is not the child's, and a process that has gone listens nowhere.
TEST(LoopbackListeningPorts, AreNoneSharedWithThisProcessNorOfOneGone) {
  const Socket shared("127.0.0.1", true);
  ASSERT_NE(shared.port, 0);
  Child child("127.0.0.1", true);
  ASSERT_NE(child.port, 0);
  EXPECT_FALSE(LoopbackListeningPorts(child.pid).contains(shared.port));
  EXPECT_FALSE(ListensOnAll(child.pid, {child.port, shared.port}));
  child.Release();
  EXPECT_TRUE(LoopbackListeningPorts(child.pid).empty());
}

}  // namespace
