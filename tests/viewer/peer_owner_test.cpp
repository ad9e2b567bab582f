// Whose a loopback connection is, read as the bridge reads it when it takes
// the connection: open or already closed, this user's or another's.
#include "bridge/peer_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/child_connections.h"
#include "support/tcp_sockets.h"

namespace {

using boost::asio::ip::tcp;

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

// Connects as told, lets the child close first or not, and asks whether
// the peer is this user's.
bool takenAsOwn(bool nobody, bool closedBeforeAccept) {
  Listener listener;
  testsupport::ChildConnections peer(
      listener.Port(),
      {.asNobody = nobody, .open = closedBeforeAccept ? 0 : 1, .closedOne = closedBeforeAccept});
  const bool own = peer.Ready() && listener.AcceptsOwnPeer();
  EXPECT_EQ(peer.End(), 0);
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
