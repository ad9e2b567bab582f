// The pure parts of the broker login, the update check and the ssh forward.
#include <gtest/gtest.h>

#include <set>

#include "service/broker_login.h"
#include "service/openssh_process.h"
#include "service/sha256_hex.h"
#include "service/update_check.h"
#include "service/version_triple.h"
#include "service/websock_desktop_session.h"

namespace {

// ip falls back to host when the reply has none. The port wraps into 16 bits: 65558 − 65536 gives
// 22, and −1 gives 65535. A host or ip that is not a string is taken as its JSON text, so 5 and
// 7.5.
TEST(ParseBrokerReply, ReadsHostIpAndPort) {
  struct Case {
    std::string reply, host, ip;
    uint16_t port;
  };
  const Case cases[] = {
      {R"({"host":"a","port":22})", "a", "a", 22},
      {R"({"host":"a","port":22,"ip":"10.0.0.5"})", "a", "10.0.0.5", 22},
      {R"({"host":"a","port":65558})", "a", "a", 22},
      {R"({"host":"a","port":-1})", "a", "a", 65535},
      {R"({"host":5,"port":22,"ip":7.5})", "5", "7.5", 22},
  };
  for (const Case& c : cases) {
    const VaskNxServer server = ParseBrokerReply(c.reply);
    EXPECT_EQ(server.GetHost(), c.host) << c.reply;
    EXPECT_EQ(server.GetIp(), c.ip) << c.reply;
    EXPECT_EQ(server.GetPort(), c.port) << c.reply;
  }
}

// Nested `depth` arrays deep: far below the longest response, far beyond
// what a recursive reader survives.
std::string Nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A reply that has no host or no port fails with the reply itself as its text. One that is not
// JSON, whose port is not an integer, or whose host or ip is not a usable value fails with a fixed
// text instead. The nested cases check that 100000 levels of brackets are read without exhausting
// the stack, and are still reported as a bad port or host.
TEST(ParseBrokerReply, FailsWithAClearText) {
  struct Case {
    std::string reply, failure;
  };
  const std::string noPort = "The session broker's reply has no valid port";
  const std::string noHost = "The session broker's reply names no valid host";
  const Case cases[] = {
      {R"({"host":"a"})", R"({"host":"a"})"},
      {R"({"port":22,"ip":"b"})", R"({"port":22,"ip":"b"})"},
      {"[]", "[]"},
      {"<html>", "The session broker's reply cannot be read"},
      {R"({"host":"a","port":"22"})", noPort},
      {R"({"host":"a","port":2.5})", noPort},
      {R"({"host":"a","port":)" + Nested(100000) + "}", noPort},
      {R"({"host":)" + Nested(100000) + R"(,"port":22})", noHost},
      {R"({"host":null,"port":22})", noHost},
      {R"({"host":"a","port":22,"ip":true})", noHost},
      {R"({"host":"a","port":22,"ip":{"v4":"10.0.0.5"}})", noHost},
  };
  for (const Case& c : cases) {
    try {
      ParseBrokerReply(c.reply);
      ADD_FAILURE() << "no failure for " << c.reply;
    } catch (const std::string& text) {
      EXPECT_EQ(text, c.failure);
    }
  }
}

// The result is 64 lower-case hex characters.
TEST(Sha256Hex, GivesLowerCaseHexDigests) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Each draw is 16 characters, all alphanumeric. Over 200 draws more than 55 distinct characters
// must appear, and a length of zero gives an empty string.
TEST(RandomString, DrawsFromTheSixtyTwoCharacters) {
  std::set<char> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string salt = VentroluxLoginThread::RandomString(16);
    ASSERT_EQ(salt.size(), 16u);
    seen.insert(salt.begin(), salt.end());
  }
  for (char c : seen) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
  EXPECT_GT(seen.size(), 55u);  // 3200 draws leave hardly any of the 62 out
  EXPECT_EQ(VentroluxLoginThread::RandomString(0), "");
}

// The cases place the launcher's version at 3.0.3, since 3.0.3 is not newer and 3.0.4 is. Parts
// compare as numbers, so 10.0.0 and 3.0.10 are newer. A trailing newline, spaces after the dots
// and a leading plus are accepted. A missing part, leading text, a non-digit, a minus sign, or a
// part too large to parse all make the version not newer.
TEST(IsNewerVersion, ComparesMajorThenMinorThenPatch) {
  struct Case {
    const char* remote;
    bool newer;
  };
  const Case cases[] = {
      {"3.0.4", true},   {"3.1.0", true},     {"4.0.0", true},
      {"3.0.4\n", true}, {" 3. 0. 10", true}, {"10.0.0", true},
      {"3.0.3", false},  {"3.0.2", false},    {"2.1.0", false},
      {"2.0.4", false},  {"3.1", false},      {"<html>3.1.0", false},
      {"", false},       {"3.0.x", false},    {"99999999999.0.0", false},
      {"-4.0.0", false}, {"+4.0.0", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UpdateCheckThread::IsNewerVersion(kLauncherVersion, c.remote), c.newer) << c.remote;
  }
}

// Only the installation's files count, whose paths ssh must read whole;
// the forward listens on 127.0.0.1 alone, and a forward that cannot listen
// ends ssh.
TEST(SshForwardCommand, PinsTheInstallationsFilesAndForwardsThePorts) {
  // The paths hold spaces, quotes, backslashes and percent signs. Each such -o value comes out
  // wrapped in double quotes, with inner quotes and backslashes escaped by a backslash and every %
  // doubled, so that ssh does not expand tokens such as %h.
  const SshForwardSettings settings{.installationFolder = "/inst dir",
                                    .knownHostsFile = "/inst dir/%h \"k\"\\known_hosts",
                                    .forwardKeyFile = "/inst dir/100%/forward_key"};
  const auto command = SshForwardCommand("/cwd/openssh/ssh",
                                         SshForward{.sshHost = "H",
                                                    .sshPort = 22,
                                                    .localPort = 9901,
                                                    .desktopHost = "D",
                                                    .desktopPort = 5901},
                                         settings);
  const std::vector<std::string> expected = {
      "/cwd/openssh/ssh",
      "-F",
      "none",
      "-o",
      "StrictHostKeyChecking=yes",
      "-o",
      "UserKnownHostsFile=\"/inst dir/%%h \\\"k\\\"\\\\known_hosts\"",
      "-o",
      "GlobalKnownHostsFile=/dev/null",
      "-o",
      "UpdateHostKeys=no",
      "-o",
      "IdentityFile=\"/inst dir/100%%/forward_key\"",
      "-o",
      "IdentitiesOnly=yes",
      "-o",
      "IdentityAgent=none",
      "-o",
      "BatchMode=yes",
      "-o",
      "ExitOnForwardFailure=yes",
      "-p",
      "22",
      "-v",
      "-l",
      "vasknx",
      "-L",
      "127.0.0.1:9901:D:5901",
      "--",
      "H"};
  EXPECT_EQ(command, expected);
}

// The ssh host and port come from the server, and the host is its name, not its ip. Without tunnel
// mode, the local port is the session port plus 4000 (5901 gives 9901) and the remote port is the
// session port. In tunnel mode, the local port is the session port and the remote port is 22.
TEST(SessionForward, TunnelModeCarriesTheSessionPortToSsh) {
  const VaskNxServer server("H", "10.0.0.5", 2222);
  struct Case {
    bool tunnelMode;
    uint16_t port;
    int local, remote;
  };
  const Case cases[] = {
      {false, 5901, 9901, 5901}, {true, 5901, 5901, 22}, {false, 65000, 69000, 65000}};
  for (const Case& c : cases) {
    const VaskNxSession session("D", c.port, "c", c.tunnelMode, "vnc", VaskNxLogin(), DriveShare(),
                                DriveShare(), VncSettings(), false);
    const SshForward forward = SessionForward(server, session);
    EXPECT_EQ(forward.sshHost, "H");
    EXPECT_EQ(forward.sshPort, 2222);
    EXPECT_EQ(forward.desktopHost, "D");
    EXPECT_EQ(forward.localPort, c.local);
    EXPECT_EQ(forward.desktopPort, c.remote);
  }
}

}  // namespace
