// The web-proxy session's ssh port forward against a real sshd on loopback.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "devstack_client.h"
#include "event_recorder.h"
#include "service/openssh_process.h"
#include "service/websock_desktop_session.h"

namespace {

using testing::HasSubstr;

// A listening socket on 127.0.0.1; port 0 picks a free one.
struct Listener {
  explicit Listener(uint16_t wanted = 0) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{
        .sin_family = AF_INET, .sin_port = htons(wanted), .sin_addr = {}, .sin_zero = {}};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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

  // The next connection, or -1 when none comes within `ms`.
  int Accept(int ms) const {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1 ? accept4(fd, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  }

  int fd = -1;
  uint16_t port = 0;
};

bool PortIsFree(int port) { return port < 65536 && Listener(static_cast<uint16_t>(port)).fd >= 0; }

// An echo server on a port whose forward 4000 above it is free.
struct EchoServer {
  EchoServer() {
    for (int attempt = 0; attempt < 50 && !listener; ++attempt) {
      auto candidate = std::make_unique<Listener>();
      if (candidate->port + 4000 < 65536 && PortIsFree(candidate->port + 4000)) {
        listener = std::move(candidate);
      }
    }
    thread = std::thread([this] {
      int client = listener->Accept(20000);
      if (client < 0) return;
      char buffer[256];
      ssize_t n;
      while ((n = read(client, buffer, sizeof buffer)) > 0) write(client, buffer, n);
      close(client);
    });
  }
  ~EchoServer() { thread.join(); }

  std::unique_ptr<Listener> listener;
  std::thread thread;
};

std::string SendAndReceive(uint16_t port, const std::string& text) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{
      .sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {}, .sin_zero = {}};
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string received;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())) {
    pollfd p{fd, POLLIN, 0};
    char buffer[256];
    while (received.size() < text.size() && poll(&p, 1, 10000) == 1) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, n);
    }
  }
  close(fd);
  return received;
}

class SshForwardTest : public testing::Test {
 protected:
  // Connects with a reply that has the desktop at 127.0.0.1:`desktopPort`
  // behind the ssh server at `sshPort`.
  std::pair<VaskNxSession, ConnectionPair> Connect(uint16_t sshPort, int desktopPort,
                                                   const WebsockSessionSettings& settings) {
    const nlohmann::json reply = {
        {"session", {{"cookie", "c"}, {"port", desktopPort}, {"host", "127.0.0.1"}}},
        {"protocol", "vnc"}};
    devstack::Choose({{"/session/https/10.9.9.9/9997", devstack::Reply(200, reply.dump())}});
    WebsockDesktopSession strategy(settings);
    return strategy.Connect(&events, VaskNxServer("127.0.0.1", "10.9.9.9", sshPort), login);
  }

  std::string Failure(uint16_t sshPort, const WebsockSessionSettings& settings) {
    try {
      Connect(sshPort, 5901, settings);
    } catch (const std::string& text) {
      events.HandleQueued();
      EXPECT_TRUE(events.events.empty());
      return text;
    }
    ADD_FAILURE() << "no failure";
    return "";
  }

  // The installation's files, with the stand-in service's address.
  WebsockSessionSettings Installation() const {
    return WebsockSessionSettings{.webProxyHost = devstack::Host(), .caBundle = devstack::Ca()};
  }

  const uint16_t sshdPort = static_cast<uint16_t>(std::stoi(devstack::Env("SSHD_PORT")));
  const VaskNxLogin login{"ann", "pw", "", "", "", "", 24, false, "vnc", false, false, "lan"};
  EventRecorder events;
};

TEST_F(SshForwardTest, WaitsForTheListeningForwardThatCarriesBytes) {
  EchoServer desktop;
  ASSERT_TRUE(desktop.listener);
  std::pair<VaskNxSession, ConnectionPair> result;
  try {
    result = Connect(sshdPort, desktop.listener->port, Installation());
  } catch (const std::string& text) {
    SendAndReceive(desktop.listener->port, "");  // lets the echo server end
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
  EXPECT_EQ(SendAndReceive(desktop.listener->port + 4000, "desktop bytes"), "desktop bytes");

  wxProcess::Kill(pair.second->GetPid(), wxSIGKILL);
  ASSERT_TRUE(events.WaitFor(3));
  EXPECT_EQ(events.events[2]->GetEventType(), EVT_SESSION_FINISHED);
  EXPECT_EQ(events.events[2]->GetPayload<std::string>(), "Tunnel connection finished");
  delete pair.second;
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
  EchoServer desktop;
  ASSERT_TRUE(desktop.listener);
  const Listener held(desktop.listener->port + 4000);
  ASSERT_GE(held.fd, 0);
  const nlohmann::json reply = {
      {"session", {{"cookie", "c"}, {"port", desktop.listener->port}, {"host", "127.0.0.1"}}}};
  devstack::Choose({{"/session/https/10.9.9.9/9997", devstack::Reply(200, reply.dump())}});
  try {
    WebsockDesktopSession(Installation())
        .Connect(&events, VaskNxServer("127.0.0.1", "10.9.9.9", sshdPort), login);
    ADD_FAILURE() << "no failure";
  } catch (const std::string& text) {
    EXPECT_EQ(text,
              "The ssh port forward ended before it was ready: Could not request local "
              "forwarding.");
  }
  events.HandleQueued();
  EXPECT_TRUE(events.events.empty());
  EXPECT_EQ(held.Accept(0), -1);
  SendAndReceive(desktop.listener->port, "");  // lets the echo server end
}

TEST_F(SshForwardTest, FailsWhenSshCannotConnect) {
  const uint16_t closed = Listener().port;  // free again once the listener is gone
  EXPECT_THAT(Failure(closed, Installation()),
              AllOf(HasSubstr("ended before it was ready"), HasSubstr("Connection refused")));
}

TEST_F(SshForwardTest, FailsWhenTheInstallationHasNoSsh) {
  const wxString cwd = wxGetCwd();
  ASSERT_TRUE(wxSetWorkingDirectory(cwd + "/openssh"));  // no openssh/ssh below it
  const std::string text = Failure(sshdPort, Installation());
  wxSetWorkingDirectory(cwd);
  EXPECT_EQ(text, "The ssh program is missing: " + cwd.utf8_string() + "/openssh/openssh/ssh");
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
