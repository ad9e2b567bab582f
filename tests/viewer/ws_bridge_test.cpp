// The bridge against a WebSocket endpoint in this process: the request it
// makes, what passes in each direction, and how each side's end is handled.
#include "bridge/ws_bridge.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/bridge_process.h"
#include "support/child_connections.h"
#include "support/local_conn.h"
#include "support/tcp_sockets.h"
#include "support/test_certs.h"
#include "support/ws_endpoint.h"

using namespace std::chrono_literals;
using testsupport::LocalConn;
using testsupport::ServerSide;
using testsupport::WsEndpoint;

namespace {

// Stands in for throwError: keeps the first abort.
class AbortRecorder {
 public:
  WsBridge::AbortFn Fn() {
    return [this](const vncclient::Error& e) {
      std::lock_guard lock(mu_);
      if (!text_) text_ = e.text;
      cv_.notify_all();
    };
  }
  std::optional<std::string> Wait(std::chrono::milliseconds limit) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, limit, [&] { return text_.has_value(); });
    return text_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<std::string> text_;
};

WsEndpoint::Options plain() { return {}; }
// A TLS endpoint whose CA is the only one trusted.
WsEndpoint::Options tls() {
  testsupport::TrustOnly(testsupport::Certs().caPem);
  WsEndpoint::Options o;
  o.tls = true;
  o.certFile = testsupport::Certs().serverPem;
  o.keyFile = testsupport::Certs().serverKey;
  return o;
}
WsEndpoint::Options refusing(int status) {
  WsEndpoint::Options o;
  o.refuseWith = status;
  return o;
}

void idle(ServerSide&) {}

std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>(i % 251);
  return s;
}

class WsBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::TrustOnly("");
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "no_proxy", "NO_PROXY"}) {
      unsetenv(v);
    }
  }

  std::unique_ptr<WsBridge> open(const WsEndpoint& ep, const std::string& cookie = "",
                                 std::chrono::milliseconds grace = 200ms) {
    auto bridge = WsBridge::Open(ep.Url(), cookie, aborts.Fn(), grace);
    EXPECT_TRUE(bridge) << bridge.error().text;
    return bridge ? std::move(*bridge) : nullptr;
  }

  AbortRecorder aborts;
};

struct CookieCase {
  const char* cookie;
  bool tls;
  std::optional<std::string> header;  // nullopt: no Cookie header at all
};

TEST_F(WsBridgeTest, CookieHeaderFollowsTheCookieOption) {
  const CookieCase cases[] = {
      {"", false, std::nullopt},
      {"", true, std::nullopt},
      {"sid=abc", true, "sid=abc; Secure"},
      {"sid=abc", false, "sid=abc"},
      {" sid = abc ", false, "sid=abc"},
      {"sid=abc=def", true, "sid=abc; Secure"},
      {"sid", false, "sid="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cookie) + (c.tls ? " over wss" : " over ws"));
    WsEndpoint ep(c.tls ? tls() : plain(), idle);
    auto bridge = open(ep, c.cookie);
    const auto req = ep.Request();
    ASSERT_TRUE(req);
    const auto cookie = req->find("cookie");
    if (c.header) {
      ASSERT_NE(cookie, req->end());
      EXPECT_EQ(cookie->second, *c.header);
    } else {
      EXPECT_EQ(cookie, req->end());
    }
    EXPECT_FALSE(req->contains("sec-websocket-protocol"));
    EXPECT_FALSE(req->contains("sec-websocket-extensions"));
  }
}

TEST_F(WsBridgeTest, CookieThatAHeaderCannotCarryIsRefusedBeforeDialling) {
  for (const char* cookie : {"sid=abc\r\nX-Injected: 1", "=abc", "s d=abc", "sid=a;b"}) {
    SCOPED_TRACE(cookie);
    WsEndpoint ep(plain(), idle);
    auto bridge = WsBridge::Open(ep.Url(), cookie, aborts.Fn());
    ASSERT_FALSE(bridge);
    EXPECT_NE(bridge.error().text.find("cookie"), std::string::npos) << bridge.error().text;
    EXPECT_EQ(bridge.error().text.find("abc"), std::string::npos) << "the secret is quoted";
    EXPECT_FALSE(ep.Request());
  }
}

TEST_F(WsBridgeTest, UpwardBytesGoAsBinaryMessagesOfAtMost1024Bytes) {
  std::vector<ServerSide::Message> got;
  WsEndpoint ep(plain(), [&](ServerSide& s) {
    size_t total = 0;
    while (total < 3000) {
      auto m = s.Read();
      if (!m) return;
      total += m->payload.size();
      got.push_back(*m);
    }
  });
  auto bridge = open(ep);
  LocalConn viewer(bridge->Address());
  ASSERT_TRUE(viewer.Connected());
  const std::string bytes = pattern(3000);
  ASSERT_TRUE(viewer.WriteAll(bytes));
  ASSERT_TRUE(ep.Finished());

  std::string joined;
  for (const auto& m : got) {
    EXPECT_FALSE(m.text);
    EXPECT_LE(m.payload.size(), 1024u);
    joined += m.payload;
  }
  EXPECT_EQ(joined, bytes);
}

TEST_F(WsBridgeTest, ServerMessagesOfEitherKindAndAnySizeReachTheViewerWhole) {
  // Larger than the 16 MiB that WebSocket clients commonly limit a message to.
  const std::string big = pattern(17 * 1024 * 1024 + 3);
  WsEndpoint ep(tls(), [&](ServerSide& s) {
    s.Send("RFB 003.008\n", true);
    s.Send(big, false);
  });
  auto bridge = open(ep);
  LocalConn viewer(bridge->Address());
  ASSERT_TRUE(viewer.Connected());
  EXPECT_EQ(viewer.ReadExact(12), "RFB 003.008\n");
  const auto payload = viewer.ReadExact(big.size());
  ASSERT_TRUE(payload);
  EXPECT_TRUE(*payload == big);
  EXPECT_FALSE(aborts.Wait(0ms));
}

TEST_F(WsBridgeTest, OnlyTheFirstLocalConnectionIsAccepted) {
  WsEndpoint ep(plain(), [](ServerSide& s) { s.Send("hello", false); });
  auto bridge = open(ep);
  LocalConn first(bridge->Address());
  ASSERT_EQ(first.ReadExact(5), "hello");  // relaying: the listener is closed by now
  LocalConn second(bridge->Address());
  EXPECT_FALSE(second.Connected());
  EXPECT_EQ(second.ConnectError(), ECONNREFUSED);
}

// Bounds each wait on the bridge's next step in the tests of other users'
// connections: a step takes milliseconds, and only a bridge that hangs comes
// near this, however busy the machine.
constexpr auto kStepLimit = 60s;

// Connects to the address as the user nobody, in a child process, and tells
// what it got: 0 the end of the stream, 1 bytes, 2 anything else.
int connectAsNobody(const std::string& address) {
  const int port = std::stoi(address.substr(address.find(':') + 1));
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const int fd = testsupport::ConnectLoopback(port);
    if (fd < 0) _exit(2);
    const timeval limit{std::chrono::seconds(kStepLimit).count(), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char c;
    const ssize_t got = recv(fd, &c, 1, 0);
    _exit(got == 0 ? 0 : got > 0 ? 1 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

TEST_F(WsBridgeTest, AnotherUsersConnectionIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  WsEndpoint ep(plain(), [](ServerSide& s) { s.Send("hello", false); });
  auto bridge = open(ep);
  EXPECT_EQ(connectAsNobody(bridge->Address()), 0) << "not refused";
  LocalConn viewer(bridge->Address(), kStepLimit);
  EXPECT_EQ(viewer.ReadExact(5), "hello");
}

// Held still while they are queued, the bridge takes them in turn: another
// user's open connection, another user's closed one, whose remains are listed
// as root's, and then the viewer's. Neither of the first two is the viewer's,
// even for a viewer that runs as root.
TEST_F(WsBridgeTest, AnotherUsersClosedConnectionIsRefusedTheViewersRelayedAfterIt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  testsupport::BridgeProcess bridge("hello");
  ASSERT_FALSE(bridge.Address().empty()) << "the bridge did not open";
  ASSERT_TRUE(bridge.Hold());
  testsupport::ChildConnections others(bridge.Port(),
                                       {.asNobody = true, .open = 1, .closedOne = true});
  ASSERT_TRUE(others.Ready());
  LocalConn viewer(bridge.Address(), kStepLimit);
  ASSERT_TRUE(viewer.Connected());
  bridge.Release();
  EXPECT_EQ(viewer.ReadExact(5), "hello");
  ASSERT_TRUE(viewer.WriteAll("viewer"));
  EXPECT_EQ(bridge.FirstMessageUp(kStepLimit), "viewer");
  EXPECT_EQ(others.End(), 0);
}

TEST_F(WsBridgeTest, ServerEndClosesTheViewersConnectionThenAbortsAfterGrace) {
  WsEndpoint ep(plain(), [](ServerSide& s) {
    s.Send("x", false);
    s.Close();
  });
  auto bridge = open(ep, "", 2s);
  LocalConn viewer(bridge->Address());
  ASSERT_EQ(viewer.ReadExact(1), "x");
  EXPECT_TRUE(viewer.SeesEnd());
  EXPECT_FALSE(aborts.Wait(0ms)) << "aborted before the viewer could end on its own";
  const auto text = aborts.Wait(10s);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("closed by the server with code 1000"), std::string::npos) << *text;
}

// The viewer keeps sending while the server sends its last bytes and ends:
// the viewer still gets every byte and then an ordinary end, not a reset.
TEST_F(WsBridgeTest, ServerEndWhileTheViewerSendsLosesNothing) {
  // More than the sockets hold, so that much of it is on its way at the end.
  const std::string last = pattern(16 * 1024 * 1024);
  WsEndpoint ep(plain(), [&](ServerSide& s) {
    if (!s.Read()) return;  // the viewer is sending
    s.Send(last, false);
    s.Close();
  });
  auto bridge = open(ep, "", 10s);
  LocalConn viewer(bridge->Address());
  ASSERT_TRUE(viewer.Connected());
  std::atomic<bool> done = false;
  std::thread sender([&] {
    const std::string chunk = pattern(64 * 1024);
    while (!done && viewer.WriteAll(chunk)) {
    }
  });
  const auto got = viewer.ReadExact(last.size());
  const bool end = viewer.SeesEnd();
  done = true;
  sender.join();
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got == last);
  EXPECT_TRUE(end);
}

// A WebSocket that fails rather than ends: the failure is told before the
// viewer sees its stream end, and the bridge leaves the rest to the viewer.
TEST_F(WsBridgeTest, FailedWebSocketIsToldBeforeTheViewersEndAndNeverAborts) {
  WsEndpoint ep(plain(), [](ServerSide& s) {
    s.Read();  // the viewer's hello
    s.SendBrokenFrame();
    s.Read();  // until the bridge has gone
  });
  AbortRecorder failures;
  auto bridge = WsBridge::Open(ep.Url(), "", {aborts.Fn(), failures.Fn()}, 200ms);
  ASSERT_TRUE(bridge) << bridge.error().text;
  LocalConn viewer((*bridge)->Address());
  ASSERT_TRUE(viewer.WriteAll("hello"));
  EXPECT_TRUE(viewer.SeesEnd());
  const auto told = failures.Wait(0ms);
  ASSERT_TRUE(told) << "the end came before the failure was told";
  EXPECT_NE(told->find("websocket read: "), std::string::npos) << *told;
  EXPECT_FALSE(aborts.Wait(1s));  // well past the grace
}

TEST_F(WsBridgeTest, ViewerEndClosesTheWebSocketWithoutAbort) {
  bool serverSawEnd = false;
  WsEndpoint ep(plain(), [&](ServerSide& s) {
    s.Send("RFB 003.008\n", false);
    while (s.Read()) {
    }
    serverSawEnd = true;
  });
  auto bridge = open(ep);
  {
    LocalConn viewer(bridge->Address());
    // Relayed, so taken as the viewer's: a connection closed before the
    // bridge takes it is nobody's.
    ASSERT_EQ(viewer.ReadExact(12), "RFB 003.008\n");
    ASSERT_TRUE(viewer.WriteAll("RFB 003.008\n"));
  }
  ASSERT_TRUE(ep.Finished());
  EXPECT_TRUE(serverSawEnd);
  EXPECT_FALSE(aborts.Wait(1s));  // well past the grace
}

struct DialCase {
  const char* name;
  std::string url;
  const char* expected;  // part of the error text
};

TEST_F(WsBridgeTest, FailedDialsAreReturnedWithTheirCause) {
  WsEndpoint refused(refusing(403), idle);
  const int closedPort = testsupport::FreePort();
  const DialCase cases[] = {
      {"refused handshake", refused.Url(), "403"},
      {"nothing listens", "ws://127.0.0.1:" + std::to_string(closedPort) + "/", "connect"},
      {"no host", "ws:///path", "parse"},
      {"not a WebSocket URL", "http://127.0.0.1/", "parse"},
      {"user information", "wss://user:pw@127.0.0.1/", "parse"},
      {"port out of range", "wss://127.0.0.1:65536/", "invalid port"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bridge = WsBridge::Open(c.url, "", aborts.Fn());
    ASSERT_FALSE(bridge);
    EXPECT_NE(bridge.error().text.find(c.expected), std::string::npos) << bridge.error().text;
  }
}

// A peer that takes the connection and never answers: the kernel completes
// the TCP handshake into the backlog, and nothing accepts it.
class StalledPeer {
 public:
  StalledPeer() : fd_(testsupport::ListenLoopback(4)), port_(testsupport::LocalPort(fd_)) {
    if (fd_ < 0 || port_ < 0) std::abort();
  }
  ~StalledPeer() { close(fd_); }
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
};

struct StallCase {
  const char* name;
  std::string url;
  const char* proxy;     // https_proxy for the case, or nullptr
  const char* expected;  // part of the error text
};

TEST_F(WsBridgeTest, StalledPeersFailTheDialWithinItsLimit) {
  StalledPeer peer;
  WsEndpoint behindProxy(tls(), idle);
  const std::string proxy = "http://" + peer.HostPort();
  const StallCase cases[] = {
      {"WebSocket peer", "ws://" + peer.HostPort() + "/", nullptr,
       "websocket handshake: timed out after 300 ms"},
      {"TLS peer", "wss://" + peer.HostPort() + "/", nullptr,
       "tls handshake with 127.0.0.1: timed out after 300 ms"},
      {"proxy", behindProxy.Url(), proxy.c_str(), "reading the response: timed out after 300 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.proxy) setenv("https_proxy", c.proxy, 1);
    auto bridge = WsBridge::Open(c.url, "", aborts.Fn(), 200ms, 300ms);
    unsetenv("https_proxy");
    ASSERT_FALSE(bridge);
    EXPECT_NE(bridge.error().text.find(c.expected), std::string::npos) << bridge.error().text;
  }
}

}  // namespace
