// The two SSH-channel session strategies against a real sshd on loopback,
// whose tunnel account answers the request line with a prepared reply. Run by
// vasknx_server.sh.
#include <gtest/gtest.h>
#include <wx/process.h>

#include <memory>

#include "../ssh/loopback.h"
#include "../ssh/tunnel_recorder.h"
#include "../ssh/vasknx_server.h"
#include "service/libssh_desktop_session.h"
#include "service/openssh_desktop_session.h"
#include "ssh/ssh_tunnel.h"

namespace {

using namespace std::chrono_literals;

// The login shared by tests whose request text is not what they check.
const VaskNxLogin kLogin("ann", "pw", "", "", "", "", 24, false, "vnc", false, false, "lan");

// Connects with the libssh strategy and lets its SSH session go at once:
// the tunnel that would carry it is never run.
VaskNxSession RequestSession(const VaskNxLogin& login = kLogin,
                             const SshSessionSettings& settings = vasknx::Settings()) {
  // The libssh strategy fills only pair.first, as the test below asserts. Deleting it here is the
  // caller's duty, since Connect hands over that object.
  TunnelRecorder recorder;
  auto [session, pair] = LibsshDesktopSession(settings).Connect(&recorder, vasknx::Server(), login);
  delete pair.first;
  return session;
}

// Passes nullptr as the event target, which the failing paths here never use. It returns the
// thrown text, or "no failure", so that an unexpected success fails the caller's comparison with a
// readable value.
std::string Failure(const SshSessionSettings& settings, const VaskNxServer& server) {
  try {
    LibsshDesktopSession(settings).Connect(nullptr, server, kLogin);
  } catch (const std::string& text) {
    return text;
  }
  return "no failure";
}

class SshDesktopSessionTest : public vasknx::Test {};

// Unlike SessionRequestText with websock true, the line sent over SSH has no websock key and ends
// with one newline. The test server stores the line for ReceivedRequest.
TEST_F(SshDesktopSessionTest, SendsTheRequestAsOneLineWithoutWebsock) {
  struct Case {
    VaskNxLogin login;
    std::string line;
  };
  const Case cases[] = {
      {VaskNxLogin("ann", "p\"w", "ab12", "corvelline-desktop-client-win32-v3.0.3", "pdf",
                   "corvelline", 24, true, "vnc", true, false, "lan"),
       R"({"branding":"corvelline","client_version":"corvelline-desktop-client-win32-v3.0.3",)"
       R"("display":{"depth":24},"enable_ftp":true,"enable_webdav":false,"link":"lan",)"
       R"("password":"p\"w","printing":"pdf","protocol":"vnc","serial":"ab12",)"
       R"("tunnel_mode":true,"username":"ann"})"
       "\n"},
      {VaskNxLogin("bo", "", "", "", "", "", 16, false, "nx", false, true, ""),
       R"({"display":{"depth":16},"enable_ftp":false,"enable_webdav":true,"link":"",)"
       R"("password":"","protocol":"nx","tunnel_mode":false,"username":"bo"})"
       "\n"},
  };
  for (const Case& c : cases) {
    // The prepared reply ends with a newline, since the strategy reads one reply line.
    vasknx::SetReply(R"({"session":{"cookie":"c","host":"desk","port":5901}})"
                     "\n");
    TunnelRecorder recorder;
    auto [session, pair] =
        LibsshDesktopSession(vasknx::Settings()).Connect(&recorder, vasknx::Server(), c.login);
    // The tunnel announces the session once it runs; Connect queues nothing.
    EXPECT_FALSE(recorder.WaitFor(1, 200ms));
    // This strategy sets only the first slot of the pair; the second, the ssh process slot, stays
    // null.
    ASSERT_NE(pair.first, nullptr);
    EXPECT_EQ(pair.second, nullptr);
    delete pair.first;
    // Compared byte for byte, trailing newline included.
    EXPECT_EQ(vasknx::ReceivedRequest(), c.line);
    EXPECT_EQ(session.GetLogin().GetUsername(), c.login.GetUsername());
  }
}

// The session in one line: host port cookie tunnel-mode protocol websock
// ftp-port webdav-port quality,compression,subsample.
std::string Summary(const VaskNxSession& s) {
  const VncSettings v = s.GetSettings();
  return s.GetHost() + " " + std::to_string(s.GetPort()) + " " + s.GetCookie() + " " +
         (s.GetTunnelMode() ? "tunnel " : "direct ") + s.GetProtocol() +
         (s.IsWebsock() ? " websock " : " forward ") + std::to_string(s.GetFtp().GetPort()) + " " +
         std::to_string(s.GetWebdav().GetPort()) + " " + std::to_string(v.GetQuality()) + "," +
         std::to_string(v.GetCompression()) + "," + std::to_string(v.GetSubsample());
}

// A reply of exactly `size` bytes of JSON, its cookie padded to fit.
std::string ReplyOfSize(size_t size) {
  // The head is 48 bytes and the tail 3, so ReplyOfSize(255) pads the cookie with 255 - 51 = 204
  // k's. size must be at least 51.
  const std::string head = R"({"session":{"host":"desk","port":5901,"cookie":")";
  const std::string tail = R"("}})";
  return head + std::string(size - head.size() - tail.size(), 'k') + tail;
}

// A 255-byte reply plus its newline is read whole, so the cookie has 204 k's. At 256 or 300 bytes
// only the first 255 arrive, the JSON is cut short, and parsing fails with a decode error.
TEST_F(SshDesktopSessionTest, ReadsOneReplyLineOfAtMost255Bytes) {
  vasknx::SetReply(ReplyOfSize(255) + "\n");
  const VaskNxSession session = RequestSession();
  EXPECT_EQ(session.GetCookie(), std::string(255 - 48 - 3, 'k'));
  // The first ten characters of the summary are the host and the port.
  EXPECT_EQ(Summary(session).substr(0, 10), "desk 5901 ");

  // One byte more and the read cuts the JSON; the rest stays in the channel.
  for (size_t size : {256, 300}) {
    vasknx::SetReply(ReplyOfSize(size) + "\n");
    const std::string failure = Failure(vasknx::Settings(), vasknx::Server());
    EXPECT_TRUE(failure.starts_with("Decode error [json.exception.parse_error")) << failure;
  }
}

// This strategy ignores websock, so the first reply reads as forward. A missing protocol becomes
// nx, missing shares have port 0, and missing settings give 40,9,2.
TEST_F(SshDesktopSessionTest, MakesTheSessionFromTheReply) {
  struct Case {
    std::string reply, session;
  };
  const Case cases[] = {
      // Every optional member missing; websock is never read.
      {R"({"session":{"cookie":"c","host":"desk","port":5901},"websock":true})",
       "desk 5901 c direct nx forward 0 0 40,9,2"},
      {R"({"session":{"cookie":"k","port":7,"host":"d"},"tunnel_mode":true,"protocol":"vnc",)"
       R"("ftp":{"salt":"s","port":21,"host":"f"},"settings":{"subsample":1,"compression":3,)"
       R"("quality":80}})",
       "d 7 k tunnel vnc forward 21 0 80,3,1"},
  };
  for (const Case& c : cases) {
    vasknx::SetReply(c.reply + "\n");
    EXPECT_EQ(Summary(RequestSession()), c.session) << c.reply;
  }
}

// A string err becomes the failure text. A lone newline is empty JSON and fails in the parser.
TEST_F(SshDesktopSessionTest, ReportsRepliesThatHoldNoSession) {
  struct Case {
    std::string reply, failurePrefix;
  };
  const Case cases[] = {
      {R"({"err":"No desktop free"})"
       "\n",
       "No desktop free"},
      {"\n", "Decode error [json.exception.parse_error"},
  };
  for (const Case& c : cases) {
    vasknx::SetReply(c.reply);
    const std::string failure = Failure(vasknx::Settings(), vasknx::Server());
    EXPECT_TRUE(failure.starts_with(c.failurePrefix)) << failure;
  }
}

// Counts publickey logins in the sshd log named by SSHD_LOG, so a test can show that none of its
// cases logged in.
int AcceptedLogins() {
  std::ifstream log(std::getenv("SSHD_LOG"));
  int count = 0;
  // The bool from starts_with adds 1 or 0 for each line.
  for (std::string line; std::getline(log, line);) count += line.starts_with("Accepted publickey");
  return count;
}

// Each case must fail with its exact text. An unknown or missing known-hosts entry and a closed
// port give Connect failed, and a key the server does not accept gives auth failed. A missing key
// file and a non-RSA key file fail with their own messages.
TEST_F(SshDesktopSessionTest, RefusesUnknownServersAndUnusableKeys) {
  const int loginsBefore = AcceptedLogins();
  struct Case {
    std::string knownHosts, requestKey;
    uint16_t port;
    std::string failure;
  };
  // A port that was free when chosen, so nothing answers a connection to it.
  const uint16_t closedPort = loopback::FreePort();
  const Case cases[] = {
      {"foreign_known_hosts", "request_key", vasknx::Port(), "Connect failed"},
      {"no_known_hosts", "request_key", vasknx::Port(), "Connect failed"},
      {"known_hosts", "request_key", closedPort, "Connect failed"},
      {"known_hosts", "stranger_key", vasknx::Port(), "auth failed"},
      {"known_hosts", "no_key", vasknx::Port(),
       "Cannot read the request key file " + vasknx::File("no_key")},
      // The server would take this key; the launcher uses RSA keys only.
      {"known_hosts", "ed25519_key", vasknx::Port(),
       "The request key file " + vasknx::File("ed25519_key") + " holds no RSA key"},
  };
  // A valid reply is set, so any case that got past login would return a session and give "no
  // failure" instead of its text.
  vasknx::SetReply(R"({"session":{"cookie":"c","host":"desk","port":5901}})"
                   "\n");
  for (const Case& c : cases) {
    SshSessionSettings settings = vasknx::Settings();
    settings.knownHostsFile = vasknx::File(c.knownHosts);
    settings.requestKeyFile = vasknx::File(c.requestKey);
    EXPECT_EQ(Failure(settings, VaskNxServer("127.0.0.1", "10.9.9.9", c.port)), c.failure);
  }
  // Comparing log counts catches a case that logged in and failed only afterwards, which its error
  // text alone would hide.
  EXPECT_EQ(AcceptedLogins(), loginsBefore) << "a login got through";
}

// The server's name may resolve first to an address where nothing listens
// (localhost as ::1, the server on 127.0.0.1 only): the next serves, and
// the server's key is looked for under the name.
TEST_F(SshDesktopSessionTest, ReachesTheServerAtTheNextAddressOfItsName) {
  // Without localhost resolving to ::1 first, the step on to the next address is never exercised,
  // so the test is skipped.
  if (!loopback::LocalhostIsV6FirstHere()) GTEST_SKIP() << "localhost is not ::1 first here";
  ASSERT_TRUE(loopback::LocalhostResolvesToV6First());
  vasknx::SetReply(R"({"session":{"cookie":"by-name","host":"desk","port":5901}})"
                   "\n");
  const VaskNxServer byName("localhost", "10.9.9.9", vasknx::Port());
  TunnelRecorder recorder;
  auto [session, pair] =
      LibsshDesktopSession(vasknx::Settings()).Connect(&recorder, byName, kLogin);
  delete pair.first;
  EXPECT_EQ(session.GetCookie(), "by-name");

  // With known hosts listing the server only by its address, the key lookup under the name
  // localhost finds nothing and the connect fails.
  SshSessionSettings addressOnly = vasknx::Settings();
  addressOnly.knownHostsFile = vasknx::File("address_known_hosts");
  EXPECT_EQ(Failure(addressOnly, byName), "Connect failed");
}

// The openssh strategy makes the request over SSH and then starts an ssh process, owned through
// pair.second. An echo server stands in for the desktop behind the forward.
TEST_F(SshDesktopSessionTest, OpensshStrategyForwardsWithTheSshProgram) {
  loopback::EchoServer desktop;
  vasknx::SetReply(R"({"session":{"cookie":"c","host":"127.0.0.1","port":)" +
                   std::to_string(desktop.Port()) + "}}\n");
  TunnelRecorder recorder;
  auto [session, pair] =
      OpensshDesktopSession(vasknx::Settings()).Connect(&recorder, vasknx::Server(), kLogin);
  ASSERT_EQ(pair.first, nullptr);
  ASSERT_NE(pair.second, nullptr);
  // The request's own SSH session has ended.
  EXPECT_FALSE(vasknx::ReceivedRequest().empty());

  // Two events arrive: ready, then connected.
  ASSERT_TRUE(recorder.WaitFor(2));
  EXPECT_EQ(recorder.Types(), (std::vector<wxEventType>{EVT_SESSION_READY, EVT_SESSION_CONNECTED}));
  // The local forward listens at the desktop port plus 4000. Bytes sent there come back from the
  // echo server through ssh.
  const int client = loopback::Connect(static_cast<uint16_t>(desktop.Port() + 4000));
  ASSERT_GE(client, 0);
  ASSERT_TRUE(loopback::SendAll(client, "through ssh"));
  EXPECT_EQ(loopback::Receive(client, 11, 10000), "through ssh");
  close(client);

  // Killing ssh ends the forward, and a third event, finished, follows with its text.
  wxProcess::Kill(pair.second->GetPid(), wxSIGKILL);
  ASSERT_TRUE(recorder.WaitFor(3));
  EXPECT_EQ(recorder.events[2].type, EVT_SESSION_FINISHED);
  EXPECT_EQ(recorder.events[2].text, "Tunnel connection finished");
  // The process object is deleted only after the finished event has arrived.
  delete pair.second;
}

}  // namespace
