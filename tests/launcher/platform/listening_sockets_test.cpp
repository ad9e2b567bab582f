// Which ports a process itself listens on, against real sockets of this
// process and of a child.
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
    const Socket socket(c.address, c.listening);
    ASSERT_NE(socket.port, 0);
    EXPECT_EQ(LoopbackListeningPorts(getpid()).contains(socket.port), c.counted);
  }
}

// Another process's listener is not this one's, and a process that has
// gone listens nowhere.
TEST(LoopbackListeningPorts, AreNoneOfAnotherProcesssOrOfOneGone) {
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(release[1]);
    const Socket socket("127.0.0.1", true);
    (void)!write(ready[1], &socket.port, sizeof socket.port);
    char c;
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  int port = 0;
  pollfd p{ready[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  ASSERT_EQ(read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  EXPECT_TRUE(LoopbackListeningPorts(child).contains(port));
  EXPECT_FALSE(LoopbackListeningPorts(getpid()).contains(port));
  EXPECT_TRUE(ListensOnAll(child, {port}));
  EXPECT_FALSE(ListensOnAll(getpid(), {port}));

  close(release[1]);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  EXPECT_TRUE(LoopbackListeningPorts(child).empty());
  for (int fd : {ready[0], ready[1], release[0]}) close(fd);
}

}  // namespace
