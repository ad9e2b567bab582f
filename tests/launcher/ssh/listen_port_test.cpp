// The tunnel's listening port on real loopback sockets.
#include "ssh/listen_port.h"

#include <gtest/gtest.h>

#include "loopback.h"
#include "ssh/ssh_tunnel.h"

namespace {

// A second client is refused outright with ECONNREFUSED rather than left queued. Connect restores
// errno after its close, so the check still sees the connect's error.
TEST(ListenPort, ServesOneClientOnly) {
  const uint16_t port = loopback::FreePort();
  auto listenPort = ListenPort::Create(port);
  const int first = loopback::Connect(port);
  ASSERT_GE(first, 0);
  const int accepted = listenPort->Accept();
  ASSERT_GE(accepted, 0);
  EXPECT_EQ(loopback::Connect(port), -1);
  EXPECT_EQ(errno, ECONNREFUSED);

  // The accepted connection keeps the listening socket's 10-second time-outs.
  for (int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    timeval timeout{};
    socklen_t size = sizeof timeout;
    ASSERT_EQ(getsockopt(accepted, SOL_SOCKET, option, &timeout, &size), 0);
    EXPECT_EQ(timeout.tv_sec, 10) << option;
  }
  close(accepted);
  close(first);
}

// Create reports a failed bind by throwing a std::string. `taken` keeps the port bound for the
// whole try.
TEST(ListenPort, TakenPortFailsWithItsText) {
  loopback::Listener taken;
  try {
    ListenPort::Create(taken.port);
    FAIL() << "a taken port was bound";
  } catch (const std::string& failure) {
    EXPECT_EQ(failure, "Could not bind socket");
  }
}

// Outside tunnel mode, the route listens 4000 above the session port and forwards to that port. In
// tunnel mode, it listens on the session port itself and forwards to 22.
TEST(TunnelRoute, ListensAboveTheDesktopOrOnTheSessionPortInTunnelMode) {
  struct Case {
    uint16_t port;
    bool tunnelMode;
    uint16_t localPort, remotePort;
  };
  // In the last case, 65535 + 4000 = 69535 does not fit in 16 bits, and it wraps to 69535 − 65536
  // = 3999.
  const Case cases[] = {
      {5901, false, 9901, 5901},
      {5901, true, 5901, 22},
      {65535, false, 3999, 65535},  // 16 bits, as the port field
  };
  for (const Case& c : cases) {
    const VaskNxSession session("desk", c.port, "", c.tunnelMode, "vnc", VaskNxLogin(),
                                DriveShare(), DriveShare(), VncSettings(), false);
    const TunnelRoute route = TunnelRouteOf(session);
    EXPECT_EQ(route.localPort, c.localPort) << c.port;
    EXPECT_EQ(route.remoteHost, "desk");
    EXPECT_EQ(route.remotePort, c.remotePort) << c.port;
  }
}

}  // namespace
