// The web-proxy session's ssh port forward against a real sshd on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>

#include "../ssh/loopback.h"
#include "devstack_client.h"
#include "event_recorder.h"
#include "service/openssh_process.h"
#include "service/websock_desktop_session.h"

namespace {

using loopback::Listener;
using testing::HasSubstr;

std::string SendAndReceive(uint16_t port, const std::string& text) {
  const int fd = loopback::Connect(port);
  if (fd < 0) return "";
  const std::string received =
      loopback::SendAll(fd, text) ? loopback::Receive(fd, text.size(), 10000) : "";
  close(fd);
  return received;
}

class SshForwardTest : public testing::Test {
 protected:
  // The web proxy's reply: the desktop at 127.0.0.1:`desktopPort`.
  static void ChooseReply(int desktopPort) {
    const nlohmann::json reply = {
        {"session", {{"cookie", "c"}, {"port", desktopPort}, {"host", "127.0.0.1"}}},
        {"protocol", "vnc"}};
    devstack::Choose({{"/session/https/10.9.9.9/9997", devstack::Reply(200, reply.dump())}});
  }

  // Connects with a reply that has the desktop at 127.0.0.1:`desktopPort`
  // behind the ssh server at `sshPort`.
  std::pair<VaskNxSession, ConnectionPair> Connect(uint16_t sshPort, int desktopPort,
                                                   const WebsockSessionSettings& settings) {
    ChooseReply(desktopPort);
    WebsockDesktopSession strategy(settings);
    return strategy.Connect(&events, VaskNxServer("127.0.0.1", "10.9.9.9", sshPort), login);
  }

  // The session opened without holding the event loop; `opened` or
  // `failure` tells how it went once the forward has been waited for.
  struct Watched {
    ConnectionPair pair;
    bool opened = false;
    std::string failure;
    size_t eventsOnReturn = 0;
  };
  void OpenWatched(Watched& watched, uint16_t sshPort, int desktopPort,
                   const WebsockSessionSettings& settings) {
    ChooseReply(desktopPort);
    WebsockDesktopSession strategy(settings);
    const VaskNxServer server("127.0.0.1", "10.9.9.9", sshPort);
    try {
      watched.pair = strategy.OpenWatched(
          &events, server, strategy.Request(server, login), [&] { watched.opened = true; },
          [&](const std::string& text) { watched.failure = text; });
    } catch (const std::string& text) {
      watched.failure = text;
      return;
    }
    events.HandleQueued();
    watched.eventsOnReturn = events.events.size();
    // The forward's own bound ends the wait first.
    EXPECT_TRUE(EventRecorder::Pump([&] { return watched.opened || !watched.failure.empty(); },
                                    settings.forward.wait + std::chrono::seconds(10)));
  }

  // How the forward fails, waited for in the loop and without it alike.
  std::string Failure(uint16_t sshPort, const WebsockSessionSettings& settings,
                      int desktopPort = 5901) {
    Watched watched;
    OpenWatched(watched, sshPort, desktopPort, settings);
    EXPECT_FALSE(watched.opened);
    events.HandleQueued();
    EXPECT_TRUE(events.events.empty());
    try {
      Connect(sshPort, desktopPort, settings);
    } catch (const std::string& text) {
      events.HandleQueued();
      EXPECT_TRUE(events.events.empty());
      EXPECT_EQ(watched.failure, text) << "waited for in the loop";
      return text;
    }
    ADD_FAILURE() << "no failure";
    return "";
  }

  // The installation's files, with the stand-in service's address.
  WebsockSessionSettings Installation() const {
    WebsockSessionSettings settings{.webProxyHost = devstack::Host(), .caBundle = devstack::Ca()};
    settings.forward.installationFolder = devstack::Env("INSTALL_DIR");
    return settings;
  }

  const uint16_t sshdPort = static_cast<uint16_t>(std::stoi(devstack::Env("SSHD_PORT")));
  const VaskNxLogin login{"ann", "pw", "", "", "", "", 24, false, "vnc", false, false, "lan"};
  EventRecorder events;
};

TEST_F(SshForwardTest, WaitsForTheListeningForwardThatCarriesBytes) {
  loopback::EchoServer desktop;
  std::pair<VaskNxSession, ConnectionPair> result;
  try {
    result = Connect(sshdPort, desktop.Port(), Installation());
  } catch (const std::string& text) {
    FAIL() << text;
  }
  const auto& [session, pair] = result;
  ASSERT_NE(pair.second, nullptr);
  EXPECT_EQ(pair.first, nullptr);
  EXPECT_EQ(session.GetHost(), "127.0.0.1");
  EXPECT_FALSE(session.IsWebsock());
  events.HandleQueued();
  ASSERT_EQ(events.events.size(), 2u);
  EXPECT_EQ(events.events[0]->GetEventType(), EVT_SESSION_READY);
  EXPECT_EQ(events.events[1]->GetEventType(), EVT_SESSION_CONNECTED);

  // Listening is reported before the forward is used: no wait needed here.
  EXPECT_EQ(SendAndReceive(desktop.Port() + 4000, "desktop bytes"), "desktop bytes");

  wxProcess::Kill(pair.second->GetPid(), wxSIGKILL);
  ASSERT_TRUE(events.WaitFor(3));
  EXPECT_EQ(events.events[2]->GetEventType(), EVT_SESSION_FINISHED);
  EXPECT_EQ(events.events[2]->GetPayload<std::string>(), "Tunnel connection finished");
  delete pair.second;
}

// The window is not held while ssh connects: the events come once the
// forward listens, and it carries the desktop's bytes.
TEST_F(SshForwardTest, OpensWithoutHoldingTheLoopAndQueuesTheEventsOnceTheForwardListens) {
  loopback::EchoServer desktop;
  Watched watched;
  OpenWatched(watched, sshdPort, desktop.Port(), Installation());
  ASSERT_TRUE(watched.opened) << watched.failure;
  OpensshProcess* forward = watched.pair.second;
  ASSERT_NE(forward, nullptr);
  EXPECT_EQ(watched.eventsOnReturn, 0u);
  ASSERT_EQ(events.events.size(), 2u);
  EXPECT_EQ(events.events[0]->GetEventType(), EVT_SESSION_READY);
  EXPECT_EQ(events.events[1]->GetEventType(), EVT_SESSION_CONNECTED);
  EXPECT_EQ(SendAndReceive(desktop.Port() + 4000, "desktop bytes"), "desktop bytes");

  wxProcess::Kill(forward->GetPid(), wxSIGKILL);
  ASSERT_TRUE(events.WaitFor(3));
  EXPECT_EQ(events.events[2]->GetEventType(), EVT_SESSION_FINISHED);
  delete forward;
}

// ssh -v reports every forwarded connection on its error stream. A thousand
// of them write far more than a pipe holds: unread, a blocking ssh would stop
// there and the desktop with it (this one, with a remote shell, makes the
// stream non-blocking and loses its lines instead). The launcher keeps
// reading.
TEST_F(SshForwardTest, KeepsForwardingWhenSshHasWrittenMoreThanAPipeHolds) {
  loopback::EchoServer desktop(1000);
  std::pair<VaskNxSession, ConnectionPair> result;
  try {
    result = Connect(sshdPort, desktop.Port(), Installation());
  } catch (const std::string& text) {
    desktop.Stop();
    FAIL() << text;
  }
  OpensshProcess* forward = result.second.second;
  ASSERT_NE(forward, nullptr);
  int carried = 0;
  for (int i = 0; i < 1000; ++i) {
    // The launcher's event loop runs beside the desktop.
    int looks = 0;
    EventRecorder::Pump([&] { return looks++ > 0; }, std::chrono::seconds(1));
    if (SendAndReceive(desktop.Port() + 4000, "x") != "x") break;
    ++carried;
  }
  desktop.Stop();
  EXPECT_EQ(carried, 1000);
  int looks = 0;
  EventRecorder::Pump([&] { return looks++ > 5; }, std::chrono::seconds(1));
  size_t unread = 0;
  for (wxInputStream* errors = forward->GetErrorStream(); errors->CanRead(); ++unread) {
    errors->GetC();
  }
  EXPECT_LT(unread, 16384u) << "ssh's error stream is not being read";
  wxProcess::Kill(forward->GetPid(), wxSIGKILL);
  events.WaitFor(3);
  delete forward;
}

TEST_F(SshForwardTest, RefusesAnUnknownHostKey) {
  WebsockSessionSettings settings = Installation();
  settings.forward.knownHostsFile = devstack::Env("FOREIGN_KNOWN_HOSTS");
  EXPECT_THAT(Failure(sshdPort, settings), AllOf(HasSubstr("ended before it was ready"),
                                                 HasSubstr("Host key verification failed")));
}

// The agent holds the key that the server accepts; the forward offers only
// the installation's key.
TEST_F(SshForwardTest, OffersNoKeyButTheInstallations) {
  WebsockSessionSettings settings = Installation();
  settings.forward.forwardKeyFile = devstack::Env("STRANGER_KEY");
  EXPECT_THAT(Failure(sshdPort, settings),
              AllOf(HasSubstr("ended before it was ready"), HasSubstr("Permission denied")));
}

// Whoever holds the local port first would get the desktop's password.
TEST_F(SshForwardTest, FailsWhenAnotherListenerHoldsTheLocalPort) {
  loopback::EchoServer desktop;
  const Listener held(desktop.Port() + 4000);
  ASSERT_GE(held.fd, 0);
  EXPECT_EQ(Failure(sshdPort, Installation(), desktop.Port()),
            "The ssh port forward ended before it was ready: Could not request local "
            "forwarding.");
  EXPECT_EQ(held.Accept(0), -1);
  SendAndReceive(desktop.Port(), "");  // lets the echo server end
}

// ssh writes the server's login banner on the stream of its own progress,
// before it binds the forward: lines there tell nothing.
TEST_F(SshForwardTest, TakesNoBannerForTheForwardWhenAnotherListenerHoldsItsPort) {
  loopback::EchoServer desktop;
  const Listener held(desktop.Port() + 4000);
  ASSERT_GE(held.fd, 0);
  const std::string banner = devstack::Env("SSHD_BANNER");
  std::ofstream(banner) << "debug1: Local forwarding listening on 127.0.0.1 port "
                        << desktop.Port() + 4000 << ".\n"
                        << "debug1: Entering interactive session.\n";
  const std::string failure = Failure(sshdPort, Installation(), desktop.Port());
  std::ofstream(banner, std::ios::trunc);
  EXPECT_EQ(failure,
            "The ssh port forward ended before it was ready: Could not request local "
            "forwarding.");
  EXPECT_EQ(held.Accept(0), -1);
  SendAndReceive(desktop.Port(), "");  // lets the echo server end
}

TEST_F(SshForwardTest, FailsWhenSshCannotConnect) {
  const uint16_t closed = Listener().port;  // free again once the listener is gone
  EXPECT_THAT(Failure(closed, Installation()),
              AllOf(HasSubstr("ended before it was ready"), HasSubstr("Connection refused")));
}

TEST_F(SshForwardTest, FailsWhenTheInstallationHasNoSsh) {
  WebsockSessionSettings settings = Installation();
  const std::string folder = settings.forward.installationFolder + "/openssh";  // no openssh/ssh
  settings.forward.installationFolder = folder;
  EXPECT_EQ(Failure(sshdPort, settings), "The ssh program is missing: " + folder + "/openssh/ssh");
}

TEST_F(SshForwardTest, BoundsTheWaitAndEndsSsh) {
  Listener silent;  // takes the connection and never greets
  WebsockSessionSettings settings = Installation();
  settings.forward.wait = std::chrono::seconds(2);
  EXPECT_EQ(Failure(silent.port, settings), "The ssh port forward was not ready after 2 seconds");

  const int connection = silent.Accept(10000);
  ASSERT_GE(connection, 0);
  // ssh sent its greeting; then the connection must end.
  pollfd p{connection, POLLIN, 0};
  char buffer[256];
  ssize_t n = 1;
  while (n > 0 && poll(&p, 1, 10000) == 1) n = read(connection, buffer, sizeof buffer);
  EXPECT_EQ(n, 0) << "ssh still holds the connection";
  close(connection);
  // The abandoned watcher deletes itself once the toolkit has seen the end.
  EventRecorder::Pump([] { return false; }, std::chrono::milliseconds(300));
}

}  // namespace
