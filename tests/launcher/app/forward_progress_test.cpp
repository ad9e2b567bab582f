// What the forwards' ssh reports (ssh -v on its error stream) and when that
// means that it holds every forward's port.
#include <gtest/gtest.h>

#include "app/forward_watch.h"

namespace {

constexpr char kSession[] = "debug1: Entering interactive session.";

std::string Listening(int port) {
  return "debug1: Local forwarding listening on 127.0.0.1 port " + std::to_string(port) + ".";
}

TEST(ForwardProgress, TheForwardsHoldOnlyOnceSshEntersItsSessionAfterAllListen) {
  const struct {
    const char* what;
    std::vector<std::string> lines;
    bool up;
    std::string reason;
  } cases[] = {
      {"every port, then the session", {Listening(8021), Listening(9901), kSession}, true, ""},
      {"a port missing", {Listening(8021), kSession}, false, ""},
      {"the session before the last port", {Listening(8021), kSession, Listening(9901)}, false, ""},
      // ssh says that it listens before it binds.
      {"a failed bind",
       {"OpenSSH_9.2p1", "Authenticated to 127.0.0.1 ([127.0.0.1]:22) using \"publickey\".",
        Listening(8021), Listening(9901), "bind [127.0.0.1]:9901: Address already in use",
        "channel_setup_fwd_listener_tcpip: cannot listen to port: 9901",
        "Could not request local forwarding."},
       false,
       "bind [127.0.0.1]:9901: Address already in use"},
      {"a refused host key",
       {"debug1: Connecting to 127.0.0.1 [127.0.0.1] port 22.", "Host key verification failed."},
       false,
       "Host key verification failed."},
      {"a port on ::1 only",
       {Listening(8021), "debug1: Local forwarding listening on ::1 port 9901.", kSession},
       false,
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ForwardProgress progress({8021, 9901});
    bool up = false;
    for (const std::string& line : c.lines) up = progress.Take(line) || up;
    EXPECT_EQ(up, c.up);
    EXPECT_EQ(progress.Reason(), c.reason);
  }
}

}  // namespace
