// What the forwards' ssh reports (ssh -v on its error stream) when it
// fails.
#include <gtest/gtest.h>

#include "app/forward_watch.h"

namespace {

// Builds the line ssh -v logs for each forward it listens on, so that the cases can mix it with
// failure lines.
std::string Listening(int port) {
  return "debug1: Local forwarding listening on 127.0.0.1 port " + std::to_string(port) + ".";
}

// The reason stays empty when only debug lines arrive. A failed bind line is kept over the channel
// and "Could not request" lines after it. Otherwise the last line without the debug prefix wins,
// as with the host key case.
TEST(SshFailureReason, IsTheFailedBindElseTheLastLineThatIsNoDebugLine) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string reason;
  } cases[] = {
      {"every port, then the session",
       {Listening(8021), Listening(9901), "debug1: Entering interactive session."},
       ""},
      // ssh says that it listens before it binds.
      {"a failed bind",
       {"OpenSSH_9.2p1", "Authenticated to 127.0.0.1 ([127.0.0.1]:22) using \"publickey\".",
        Listening(8021), Listening(9901), "bind [127.0.0.1]:9901: Address already in use",
        "channel_setup_fwd_listener_tcpip: cannot listen to port: 9901",
        "Could not request local forwarding."},
       "bind [127.0.0.1]:9901: Address already in use"},
      {"a refused host key",
       {"debug1: Connecting to 127.0.0.1 [127.0.0.1] port 22.", "Host key verification failed."},
       "Host key verification failed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh SshFailureReason for each case, so that no lines carry over. Reason is read only
    // after every line has been taken in order.
    SshFailureReason reason;
    for (const std::string& line : c.lines) reason.Take(line);
    EXPECT_EQ(reason.Reason(), c.reason);
  }
}

}  // namespace
