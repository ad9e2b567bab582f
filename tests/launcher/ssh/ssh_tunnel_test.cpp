// The tunnel thread against a real sshd on loopback (the session request of
// the libssh strategy, then a forward to a local test server), and against a
// small libssh server for the channel's standard error. Run by
// vasknx_server.sh.
#include "ssh/ssh_tunnel.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "loopback.h"
#include "service/libssh_desktop_session.h"
#include "ssh/libssh_session.h"
#include "ssh/ssh_target.h"
#include "stderr_ssh_server.h"
#include "tunnel_recorder.h"
#include "vasknx_server.h"

namespace {

using namespace std::chrono_literals;

std::string SessionReply(const std::string& host, uint16_t port) {
  return R"({"session":{"cookie":"c00kie","host":")" + host + R"(","port":)" +
         std::to_string(port) + "}}\n";
}

const VaskNxLogin kLogin("ann", "pw", "", "", "", "", 24, false, "vnc", false, false, "lan");

int CountLines(const std::string& path, const std::string& text) {
  std::ifstream in(path);
  int count = 0;
  for (std::string line; std::getline(in, line);) count += line.find(text) != std::string::npos;
  return count;
}

class SshTunnelTest : public vasknx::Test {
 protected:
  // A tunnel from the libssh strategy for a reply that names this desktop,
  // running; its port listens once READY has come.
  SshTunnel* StartTunnel(const std::string& desktopHost, uint16_t desktopPort) {
    vasknx::SetReply(SessionReply(desktopHost, desktopPort));
    auto [session, pair] =
        LibsshDesktopSession(vasknx::Settings()).Connect(&recorder, vasknx::Server(), kLogin);
    EXPECT_EQ(pair.second, nullptr);
    EXPECT_NE(pair.first, nullptr);
    EXPECT_EQ(pair.first->Run(), wxTHREAD_NO_ERROR);
    EXPECT_TRUE(recorder.WaitFor(1));
    localPort = static_cast<uint16_t>(desktopPort + 4000);
    return pair.first;
  }

  // Connects a client, once the tunnel listens; CONNECTED follows.
  int ConnectClient() {
    const int client = loopback::Connect(localPort);
    EXPECT_GE(client, 0);
    EXPECT_TRUE(recorder.WaitFor(2));
    return client;
  }

  TunnelRecorder recorder;
  uint16_t localPort = 0;
};

TEST_F(SshTunnelTest, CarriesOneClientBothWaysToTheDesktop) {
  loopback::EchoServer desktop;
  StartTunnel("127.0.0.1", desktop.Port());
  const int client = ConnectClient();

  // More than one buffer's worth each way, in chunks of all sizes.
  std::string data(100000, '\0');
  std::mt19937 random(7);
  for (char& c : data) c = static_cast<char>(random());
  std::thread sender([&] { loopback::SendAll(client, data); });
  EXPECT_TRUE(loopback::Receive(client, data.size(), 20000) == data);
  sender.join();

  EXPECT_EQ(loopback::Connect(localPort), -1) << "a second client got in";
  EXPECT_EQ(errno, ECONNREFUSED);

  close(client);
  ASSERT_TRUE(recorder.WaitFor(3));
  EXPECT_EQ(recorder.Types(), (std::vector<wxEventType>{EVT_SESSION_READY, EVT_SESSION_CONNECTED,
                                                        EVT_SESSION_FINISHED}));
  EXPECT_EQ(recorder.events[0].text, "c00kie");
  EXPECT_EQ(recorder.events[1].text, "ann");
  EXPECT_EQ(recorder.events[2].text, "Tunnel connection finished");
  EXPECT_EQ(recorder.freed, 1);
}

TEST_F(SshTunnelTest, StopRequestEndsAnIdleForward) {
  loopback::EchoServer desktop;
  SshTunnel* tunnel = StartTunnel("127.0.0.1", desktop.Port());
  const int client = ConnectClient();
  ASSERT_TRUE(loopback::SendAll(client, "x"));
  ASSERT_EQ(loopback::Receive(client, 1, 20000), "x");

  const auto asked = std::chrono::steady_clock::now();
  tunnel->RequestStop();
  ASSERT_TRUE(recorder.WaitFor(3, 20s));
  // A liveness bound, not a speed figure: the pump wakes every 4 seconds.
  EXPECT_LT(recorder.events[2].at - asked, 10s);
  EXPECT_EQ(recorder.events[2].type, EVT_SESSION_FINISHED);
  EXPECT_TRUE(loopback::PeerCloses(client, 5000));
  close(client);
}

TEST_F(SshTunnelTest, ForwardThatNeverOpensFailsAfterElevenAttempts) {
  // The account may only forward to 127.0.0.1.
  const int refusedBefore = CountLines(std::getenv("SSHD_LOG"), "but the request was denied");
  StartTunnel("127.0.0.2", loopback::FreePort() - 4000);
  const int client = ConnectClient();

  ASSERT_TRUE(recorder.WaitFor(3, 40s));
  EXPECT_EQ(recorder.events[2].type, EVT_SESSION_FAILED);
  EXPECT_EQ(recorder.events[2].text, "Tunnel connection failed");
  EXPECT_TRUE(loopback::PeerCloses(client, 5000));
  close(client);
  EXPECT_EQ(CountLines(std::getenv("SSHD_LOG"), "but the request was denied") - refusedBefore, 11);
}

// A logged-in session on the small server, which asks for no credentials.
std::shared_ptr<LibSshSession> SessionOnOwnServer(uint16_t port) {
  auto holder = std::make_shared<LibSshSession>();
  unsigned sshPort = port;
  SetSessionTarget(holder->handle, "127.0.0.1", "any", 10, "/dev/null");
  ssh_options_set(holder->handle, SSH_OPTIONS_PORT, &sshPort);
  EXPECT_EQ(ssh_connect(holder->handle), SSH_OK);
  EXPECT_EQ(ssh_userauth_none(holder->handle, nullptr), SSH_AUTH_SUCCESS);
  return holder;
}

VaskNxSession DesktopAt(uint16_t port) {
  return VaskNxSession("127.0.0.1", port, "c00kie", false, "vnc", kLogin, DriveShare(),
                       DriveShare(), VncSettings(), false);
}

TEST(SshTunnelOwnServer, ChannelErrorStreamNeverReachesTheClient) {
  // More error bytes than one buffer holds, before the output.
  StderrSshServer server(std::string(25000, 'E'), "visible output");
  ASSERT_NE(server.port, 0);
  TunnelRecorder recorder;
  const uint16_t desktopPort = loopback::FreePort() - 4000;
  auto* tunnel = new SshTunnel(&recorder, SessionOnOwnServer(server.port), DesktopAt(desktopPort));
  ASSERT_EQ(tunnel->Run(), wxTHREAD_NO_ERROR);
  ASSERT_TRUE(recorder.WaitFor(1));
  const int client = loopback::Connect(static_cast<uint16_t>(desktopPort + 4000));
  ASSERT_GE(client, 0);

  EXPECT_EQ(loopback::Receive(client, 100000, 10000), "visible output");
  close(client);
  ASSERT_TRUE(recorder.WaitFor(3));
  EXPECT_EQ(recorder.events[2].type, EVT_SESSION_FINISHED);
}

// Ends that need no SSH server: the port cannot be had, or no client comes.
TEST(SshTunnelWithoutServer, EndsWithFailedWhenItCannotListenOrNobodyConnects) {
  loopback::Listener taken;
  struct Case {
    uint16_t desktopPort;
    std::vector<wxEventType> types;
    std::string text;
  };
  const Case cases[] = {
      {static_cast<uint16_t>(taken.port - 4000), {EVT_SESSION_FAILED}, "Could not bind socket"},
      // The accept waits at most the socket's 10-second receive time-out.
      {static_cast<uint16_t>(loopback::FreePort() - 4000),
       {EVT_SESSION_READY, EVT_SESSION_FAILED},
       "Nxproxy failed to connect"},
  };
  for (const Case& c : cases) {
    TunnelRecorder recorder;
    auto* tunnel =
        new SshTunnel(&recorder, std::make_shared<LibSshSession>(), DesktopAt(c.desktopPort));
    ASSERT_EQ(tunnel->Run(), wxTHREAD_NO_ERROR);
    ASSERT_TRUE(recorder.WaitFor(c.types.size(), 30s)) << c.text;
    EXPECT_EQ(recorder.Types(), c.types) << c.text;
    EXPECT_EQ(recorder.events.back().text, c.text);
    EXPECT_EQ(recorder.freed, 1);
  }
}

// A stop ends the wait for the client at once, not at the end of the
// accept's 10-second time-out.
TEST(SshTunnelWithoutServer, StopEndsTheWaitForAClient) {
  TunnelRecorder recorder;
  auto* tunnel = new SshTunnel(&recorder, std::make_shared<LibSshSession>(),
                               DesktopAt(static_cast<uint16_t>(loopback::FreePort() - 4000)));
  ASSERT_EQ(tunnel->Run(), wxTHREAD_NO_ERROR);
  ASSERT_TRUE(recorder.WaitFor(1));
  tunnel->RequestStop();
  ASSERT_TRUE(recorder.WaitFor(2, 5s));
  EXPECT_EQ(recorder.Types(), (std::vector<wxEventType>{EVT_SESSION_READY, EVT_SESSION_FAILED}));
  EXPECT_EQ(recorder.freed, 1);
}

// A tunnel that outlives its handler's taking of reports (the exit has
// begun) queues nothing: it reports through the workers' one path.
TEST(SshTunnelWithoutServer, ReportsNothingToAHandlerThatTakesNoReports) {
  loopback::Listener taken;
  TunnelRecorder recorder;
  worker_reports::Close(&recorder);
  auto* tunnel = new SshTunnel(&recorder, std::make_shared<LibSshSession>(),
                               DesktopAt(static_cast<uint16_t>(taken.port - 4000)));
  ASSERT_EQ(tunnel->Run(), wxTHREAD_NO_ERROR);
  tunnel->Wait();
  delete tunnel;
  wxAppConsole::GetInstance()->ProcessPendingEvents();
  EXPECT_TRUE(recorder.events.empty());
}

}  // namespace
