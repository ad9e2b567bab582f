// Whose a loopback connection is, read as the bridge reads it when it takes
// the connection: open or already closed, this user's or another's.
#include "bridge/peer_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/tcp_sockets.h"

namespace {

using boost::asio::ip::tcp;

constexpr uid_t kNobody = 65534;

tcp::endpoint endpointOf(const sockaddr_in& a) {
  return {boost::asio::ip::address_v4(ntohl(a.sin_addr.s_addr)), ntohs(a.sin_port)};
}

// A listener on 127.0.0.1 that the test accepts from only when it chooses.
class Listener {
 public:
  Listener() : fd_(testsupport::ListenLoopback(8)), port_(testsupport::LocalPort(fd_)) {
    if (fd_ < 0 || port_ < 0) ADD_FAILURE() << "no listener";
  }
  ~Listener() { close(fd_); }

  int Port() const { return port_; }

  // Takes the next connection and asks whether its peer is this user's.
  bool AcceptsOwnPeer() {
    sockaddr_in peer{}, self{};
    socklen_t peerLen = sizeof peer, selfLen = sizeof self;
    const int conn = accept(fd_, reinterpret_cast<sockaddr*>(&peer), &peerLen);
    EXPECT_GE(conn, 0);
    getsockname(conn, reinterpret_cast<sockaddr*>(&self), &selfLen);
    const bool own = peerIsThisUser(endpointOf(peer), endpointOf(self));
    close(conn);
    return own;
  }

 private:
  int fd_;
  int port_;
};

// Connects as this user or as nobody and sends an RFB greeting; then either
// closes, waiting until the close is acknowledged, or keeps the connection
// until the test closes hold. Returns the child once it is that far.
pid_t connectAs(bool nobody, int port, bool closeFirst, int hold[2]) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    close(hold[1]);
    if (nobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(2);
    const int fd = testsupport::ConnectLoopback(port);
    if (fd < 0 || send(fd, "RFB 003.008\n", 12, 0) != 12) _exit(2);
    if (closeFirst) {
      const int localPort = testsupport::LocalPort(fd);
      close(fd);
      if (!testsupport::WaitFinWait2(localPort, port)) _exit(3);
    }
    (void)!write(ready[1], "r", 1);
    char c;
    (void)!read(hold[0], &c, 1);  // until the test is done with it
    _exit(0);
  }
  close(ready[1]);
  char c;
  (void)!read(ready[0], &c, 1);
  close(ready[0]);
  return child;
}

// Connects as told, lets the child close first or not, and asks whether
// the peer is this user's.
bool takenAsOwn(bool nobody, bool closedBeforeAccept) {
  Listener listener;
  int hold[2];
  if (pipe(hold) != 0) return false;
  const pid_t child = connectAs(nobody, listener.Port(), closedBeforeAccept, hold);
  const bool own = child > 0 && listener.AcceptsOwnPeer();
  close(hold[0]);
  close(hold[1]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return own;
}

// A socket closed before the bridge takes it stays listed for a while, with
// root as its owner and no inode: it is nobody's, even for a viewer that
// runs as root.
TEST(PeerOwner, OnlyAnOpenConnectionIsThisUsersOwn) {
  EXPECT_TRUE(takenAsOwn(false, false)) << "open";
  EXPECT_FALSE(takenAsOwn(false, true)) << "closed";
}

TEST(PeerOwner, AnotherUsersConnectionIsNeverItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  EXPECT_FALSE(takenAsOwn(true, false)) << "open";
  EXPECT_FALSE(takenAsOwn(true, true)) << "closed";
}

}  // namespace
