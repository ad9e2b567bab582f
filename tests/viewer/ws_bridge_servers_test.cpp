// The bridge against websockify in front of a real Xvnc: the RFB greeting over
// ws:// and wss://, certificates that do not verify, and the proxy from the
// environment through an HTTP CONNECT proxy.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>

#include "bridge/ws_bridge.h"
#include "support/local_conn.h"
#include "support/process.h"
#include "support/test_certs.h"

using namespace std::chrono_literals;
using testsupport::LocalConn;
using testsupport::Process;

namespace {

// The CONNECT proxy of the shell tests' library.
std::string connectProxy() {
  // The proxy script is located from SOURCE_DIR, and a missing variable fails the suite's setup.
  const char* source = std::getenv("SOURCE_DIR");
  if (!source) throw std::runtime_error("SOURCE_DIR is not set");
  return std::string(source) + "/tests/lib/connect_proxy.py";
}

// Xvnc without authentication, websockify for ws:// and wss:// (one with a
// certificate for another name) in front of it, and a CONNECT proxy.
struct Servers {
  // Starts Xvnc first and waits for it, then the websockify instances that forward to its port,
  // then the proxy. Finally it waits until all five ports accept.
  Servers() {
    const auto& certs = testsupport::Certs();
    int display[2];
    if (pipe(display) != 0) throw std::runtime_error("pipe");
    // "-displayfd 3" has Xvnc write its display number to descriptor 3, which is handed over as
    // the pipe's write end.
    xvnc = start(
        {"Xvnc", "-displayfd", "3", "-noreset", "-geometry", "320x240", "-depth", "24", "-rfbport",
         std::to_string(rfbPort), "-localhost", "-SecurityTypes", "None", "-UseBlacklist=0"},
        "xvnc.log", display[1]);
    // Closing this process's copy of the write end lets the read end see the end of the stream
    // should Xvnc exit.
    close(display[1]);
    readDisplay(display[0]);  // Xvnc would die writing to a closed pipe
    close(display[0]);
    const std::string target = "127.0.0.1:" + std::to_string(rfbPort);
    ws = start({"websockify", "127.0.0.1:" + std::to_string(wsPort), target}, "ws.log");
    wss = start({"websockify", "--cert", certs.serverPem, "--key", certs.serverKey, "--ssl-only",
                 "127.0.0.1:" + std::to_string(wssPort), target},
                "wss.log");
    wrongName = start({"websockify", "--cert", certs.wrongNamePem, "--key", certs.wrongNameKey,
                       "--ssl-only", "127.0.0.1:" + std::to_string(wrongNamePort), target},
                      "wrong.log");
    proxy = start({"python3", connectProxy(), std::to_string(proxyPort)}, "proxy.log");
    // A port that never opens throws, so a half-started set of servers fails the suite rather than
    // individual tests.
    for (int port : {rfbPort, wsPort, wssPort, wrongNamePort, proxyPort}) {
      if (!testsupport::WaitPort(port))
        throw std::runtime_error("no server on " + std::to_string(port));
    }
  }

  ~Servers() {
    // All five pointers are set by the time this runs, since a constructor that throws never
    // reaches the destructor.
    for (auto* p : {xvnc.get(), ws.get(), wss.get(), wrongName.get(), proxy.get()}) p->Terminate();
  }

  // Waits up to 10 s and reads at most 16 bytes. The content is not used; only its arrival shows
  // Xvnc is up.
  static void readDisplay(int fd) {
    pollfd p{fd, POLLIN, 0};
    char buf[16];
    if (poll(&p, 1, 10000) != 1 || read(fd, buf, sizeof buf) <= 0) {
      throw std::runtime_error("Xvnc did not start");
    }
  }

  std::unique_ptr<Process> start(std::vector<std::string> argv, const std::string& log,
                                 int extraFd = -1) {
    return std::make_unique<Process>(std::move(argv), dir / log, extraFd);
  }

  // How many CONNECT requests for 127.0.0.1:port the proxy has seen.
  int proxied(int port) const {
    const std::string log = proxy->Log();
    // The trailing space keeps a count for one port from matching a longer port that begins with
    // the same digits, such as 80 within 8080.
    const std::string line = "CONNECT 127.0.0.1:" + std::to_string(port) + " ";
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) n++;
    return n;
  }

  // Declared before the processes so it outlives them: members are destroyed in reverse order, and
  // the logs are written inside it.
  testsupport::TempDir dir;
  const int rfbPort = testsupport::FreePort(), wsPort = testsupport::FreePort(),
            wssPort = testsupport::FreePort(), wrongNamePort = testsupport::FreePort(),
            proxyPort = testsupport::FreePort();
  std::unique_ptr<Process> xvnc, ws, wss, wrongName, proxy;
};

class WsBridgeServersTest : public ::testing::Test {
 protected:
  // One set of servers is shared by every test in the suite and started once.
  static void SetUpTestSuite() { servers = new Servers(); }
  static void TearDownTestSuite() {
    delete servers;
    servers = nullptr;
  }
  void SetUp() override {
    // Each test starts trusting only the test CA and with no proxy variables set.
    testsupport::TrustOnly(testsupport::Certs().caPem);
    for (const char* v : {"https_proxy", "HTTPS_PROXY", "http_proxy", "no_proxy", "NO_PROXY"}) {
      unsetenv(v);
    }
  }

  static std::string url(const char* scheme, const char* host, int port) {
    return std::string(scheme) + "://" + host + ":" + std::to_string(port) + "/desktop/x?t=1";
  }

  vncclient::Result<std::unique_ptr<WsBridge>> open(const std::string& address) {
    // A bridge that aborts at any point fails the running test.
    return WsBridge::Open(address, "", WsBridge::AbortFn([](const vncclient::Error& e) {
                            ADD_FAILURE() << "bridge aborted: " << e.text;
                          }));
  }

  // Reads Xvnc's greeting through the bridge and answers it: the security
  // types that come back prove both directions.
  static void expectRfbHandshake(const WsBridge& bridge) {
    LocalConn viewer(bridge.Address());
    ASSERT_TRUE(viewer.Connected());
    EXPECT_EQ(viewer.ReadExact(12), "RFB 003.008\n");
    ASSERT_TRUE(viewer.WriteAll("RFB 003.008\n"));
    // The two bytes are a count of 1 and the type 1 (None), which matches "-SecurityTypes None".
    EXPECT_EQ(viewer.ReadExact(2), std::string("\x01\x01", 2));  // one type: None
  }

  static Servers* servers;
};

Servers* WsBridgeServersTest::servers = nullptr;

TEST_F(WsBridgeServersTest, RfbHandshakeThroughWebsockify) {
  // The same wss server is reached both by name and by address; its certificate has to verify for
  // each.
  const std::string urls[] = {
      url("ws", "127.0.0.1", servers->wsPort),
      url("wss", "localhost", servers->wssPort),
      url("wss", "127.0.0.1", servers->wssPort),
  };
  for (const auto& u : urls) {
    SCOPED_TRACE(u);
    auto bridge = open(u);
    ASSERT_TRUE(bridge) << bridge.error().text;
    expectRfbHandshake(**bridge);
  }
}

struct VerifyCase {
  const char* name;
  bool trustTestCa;
  const char* host;
  bool wrongNameServer;
  const char* expected;
};

TEST_F(WsBridgeServersTest, CertificateThatDoesNotVerifyFailsTheDial) {
  const VerifyCase cases[] = {
      {"untrusted CA", false, "localhost", false, "unable to get local issuer certificate"},
      {"wrong host name", true, "localhost", true, "hostname mismatch"},
      {"wrong address", true, "127.0.0.1", true, "IP address mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the trust set up by SetUp. The untrusted case trusts only a different CA.
    testsupport::TrustOnly(c.trustTestCa ? testsupport::Certs().caPem
                                         : testsupport::Certs().otherCaPem);
    auto bridge =
        open(url("wss", c.host, c.wrongNameServer ? servers->wrongNamePort : servers->wssPort));
    ASSERT_FALSE(bridge);
    EXPECT_NE(bridge.error().text.find(c.expected), std::string::npos) << bridge.error().text;
  }
}

struct ProxyCase {
  const char* name;
  bool secure;
  const char* variable;
  bool exempt;  // no_proxy names the host
};

TEST_F(WsBridgeServersTest, ProxyFromTheEnvironmentCarriesTheConnection) {
  const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(servers->proxyPort);
  const ProxyCase cases[] = {
      {"wss through https_proxy", true, "https_proxy", false},
      {"ws through http_proxy", false, "http_proxy", false},
      {"no_proxy names the host", true, "https_proxy", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv(c.variable, proxyUrl.c_str(), 1);
    // Both host forms are listed, so the case is exempt whichever form the URL uses.
    if (c.exempt) setenv("no_proxy", "localhost,127.0.0.1", 1);
    const int port = c.secure ? servers->wssPort : servers->wsPort;
    // The proxy's log accumulates across tests, so only the difference made by this dial is
    // checked.
    const int before = servers->proxied(port);

    auto bridge = open(url(c.secure ? "wss" : "ws", "127.0.0.1", port));
    ASSERT_TRUE(bridge) << bridge.error().text;
    expectRfbHandshake(**bridge);
    EXPECT_EQ(servers->proxied(port) - before, c.exempt ? 0 : 1);
    // Unsetting both variables keeps each case's environment from leaking into the next.
    unsetenv(c.variable);
    unsetenv("no_proxy");
  }
}

TEST_F(WsBridgeServersTest, ProxyThatRefusesTheTunnelFailsTheDial) {
  // The proxy, not this machine, resolves the name: it refuses every
  // non-loopback target.
  setenv("https_proxy", ("127.0.0.1:" + std::to_string(servers->proxyPort)).c_str(), 1);
  // The proxy variable has no scheme here, and the .invalid name is only ever resolved by the
  // proxy, whose refusal text must reach the error.
  auto bridge = open("wss://desktop.invalid/desktop");
  ASSERT_FALSE(bridge);
  EXPECT_NE(bridge.error().text.find("403 Loopback only"), std::string::npos)
      << bridge.error().text;
}

}  // namespace
