/*
 * Checks the launcher's plain record types (login, server, drive share, picture settings and the
 * session that bundles them) only through their getters. The tests cover defaults, the order of
 * constructor arguments, copies that stay independent of their source, self-assignment, and ports
 * at the 16-bit limit. SampleLogin and SampleSession rebuild the same fixed values on every call,
 * so a test can compare against a fresh one instead of keeping a saved copy. The ExpectSame
 * helpers compare field by field, so a field added to a record is only checked once its helper
 * reads it.
 */
#include "service/records.h"

#include <gtest/gtest.h>

namespace {

// Only the username varies; every other field is fixed, so two calls with the same name compare
// equal under ExpectSameLogin.
VaskNxLogin SampleLogin(const std::string& user) {
  return VaskNxLogin(user, "secret", std::string(64, 'a'), "corvelline-desktop-client-win32-v3.0.3",
                     "", "corvelline", 24, false, "vnc", false, false, "adsl");
}

// Every field differs from the default session, including picture settings 80/3/1 against the
// default 40/9/2, so any field that falls back to its default shows up as a mismatch.
VaskNxSession SampleSession() {
  return VaskNxSession("desk.example", 5901, "cookie1", true, "vnc", SampleLogin("jane"),
                       DriveShare("ftp.example", 2121, "ftpsalt"),
                       DriveShare("dav.example", 8443, "davsalt"), VncSettings(80, 3, 1), true);
}

// EXPECT rather than ASSERT, so one run reports every mismatching field instead of stopping at the
// first.
void ExpectSameLogin(const VaskNxLogin& a, const VaskNxLogin& b) {
  EXPECT_EQ(a.GetUsername(), b.GetUsername());
  EXPECT_EQ(a.GetPassword(), b.GetPassword());
  EXPECT_EQ(a.GetSerial(), b.GetSerial());
  EXPECT_EQ(a.GetClientVersion(), b.GetClientVersion());
  EXPECT_EQ(a.GetPrinting(), b.GetPrinting());
  EXPECT_EQ(a.GetBranding(), b.GetBranding());
  EXPECT_EQ(a.GetDepth(), b.GetDepth());
  EXPECT_EQ(a.GetTunnelMode(), b.GetTunnelMode());
  EXPECT_EQ(a.GetProtocol(), b.GetProtocol());
  EXPECT_EQ(a.GetEnableFtp(), b.GetEnableFtp());
  EXPECT_EQ(a.GetEnableWebdav(), b.GetEnableWebdav());
  EXPECT_EQ(a.GetLink(), b.GetLink());
}

void ExpectSameShare(const DriveShare& a, const DriveShare& b) {
  EXPECT_EQ(a.GetHost(), b.GetHost());
  EXPECT_EQ(a.GetPort(), b.GetPort());
  EXPECT_EQ(a.GetSalt(), b.GetSalt());
}

// Nested records go through their own helpers and the picture settings are compared getter by
// getter, so a failure names the exact field that differs.
void ExpectSameSession(const VaskNxSession& a, const VaskNxSession& b) {
  EXPECT_EQ(a.GetHost(), b.GetHost());
  EXPECT_EQ(a.GetPort(), b.GetPort());
  EXPECT_EQ(a.GetCookie(), b.GetCookie());
  EXPECT_EQ(a.GetTunnelMode(), b.GetTunnelMode());
  EXPECT_EQ(a.GetProtocol(), b.GetProtocol());
  ExpectSameLogin(a.GetLogin(), b.GetLogin());
  ExpectSameShare(a.GetFtp(), b.GetFtp());
  ExpectSameShare(a.GetWebdav(), b.GetWebdav());
  EXPECT_EQ(a.GetSettings().GetQuality(), b.GetSettings().GetQuality());
  EXPECT_EQ(a.GetSettings().GetCompression(), b.GetSettings().GetCompression());
  EXPECT_EQ(a.GetSettings().GetSubsample(), b.GetSettings().GetSubsample());
  EXPECT_EQ(a.IsWebsock(), b.IsWebsock());
}

// A default session has empty texts, port zero, false flags and an all-empty login and shares. Its
// picture settings are not zero, though: quality 40, compression 9, subsample 2.
TEST(Records, DefaultsAreEmptyWithTheDefaultPictureSettings) {
  const VaskNxSession session;
  EXPECT_EQ(session.GetHost(), "");
  EXPECT_EQ(session.GetPort(), 0);
  EXPECT_EQ(session.GetCookie(), "");
  EXPECT_FALSE(session.GetTunnelMode());
  EXPECT_EQ(session.GetProtocol(), "");
  EXPECT_FALSE(session.IsWebsock());
  ExpectSameLogin(session.GetLogin(),
                  VaskNxLogin("", "", "", "", "", "", 0, false, "", false, false, ""));
  ExpectSameShare(session.GetFtp(), DriveShare("", 0, ""));
  ExpectSameShare(session.GetWebdav(), DriveShare("", 0, ""));
  EXPECT_EQ(session.GetSettings().GetQuality(), 40);
  EXPECT_EQ(session.GetSettings().GetCompression(), 9);
  EXPECT_EQ(session.GetSettings().GetSubsample(), 2);

  const VaskNxServer server;
  EXPECT_EQ(server.GetHost(), "");
  EXPECT_EQ(server.GetIp(), "");
  EXPECT_EQ(server.GetPort(), 0);
}

// Each argument gets a distinct value, so two swapped constructor parameters of the same type
// would show up as a mismatch.
TEST(Records, ConstructorKeepsEveryFieldInItsPlace) {
  const VaskNxLogin login("u", "p", "s", "v", "pr", "b", 16, true, "nx", true, false, "wan");
  EXPECT_EQ(login.GetUsername(), "u");
  EXPECT_EQ(login.GetPassword(), "p");
  EXPECT_EQ(login.GetSerial(), "s");
  EXPECT_EQ(login.GetClientVersion(), "v");
  EXPECT_EQ(login.GetPrinting(), "pr");
  EXPECT_EQ(login.GetBranding(), "b");
  EXPECT_EQ(login.GetDepth(), 16);
  EXPECT_TRUE(login.GetTunnelMode());
  EXPECT_EQ(login.GetProtocol(), "nx");
  EXPECT_TRUE(login.GetEnableFtp());
  EXPECT_FALSE(login.GetEnableWebdav());
  EXPECT_EQ(login.GetLink(), "wan");

  const VaskNxServer server("ssh.example", "10.0.0.7", 2222);
  EXPECT_EQ(server.GetHost(), "ssh.example");
  EXPECT_EQ(server.GetIp(), "10.0.0.7");
  EXPECT_EQ(server.GetPort(), 2222);

  const VncSettings settings(80, 3, 1);
  EXPECT_EQ(settings.GetQuality(), 80);
  EXPECT_EQ(settings.GetCompression(), 3);
  EXPECT_EQ(settings.GetSubsample(), 1);
}

// Passes only if neither the copy-constructed nor the assigned session shares any state with the
// source that the later reassignment replaces.
TEST(Records, CopiesAreIndependentOfTheirSource) {
  VaskNxSession source = SampleSession();
  const VaskNxSession copy(source);
  VaskNxSession assigned;
  assigned = source;

  // Replaces every field, including the shares and picture settings with defaults, so any state
  // shared with the copies would show in the checks below.
  source = VaskNxSession("other", 1, "c2", false, "nx", SampleLogin("bob"), DriveShare(),
                         DriveShare(), VncSettings(), false);

  ExpectSameSession(copy, SampleSession());
  ExpectSameSession(assigned, SampleSession());
  EXPECT_EQ(copy.GetLogin().GetUsername(), "jane");
  EXPECT_EQ(assigned.GetFtp().GetSalt(), "ftpsalt");
}

// Assigning each object to itself through a reference must leave it equal to a freshly built
// sample, nested login and shares included.
TEST(Records, SelfAssignmentLeavesEveryFieldAsItWas) {
  VaskNxSession session = SampleSession();
  VaskNxSession& alias = session;
  session = alias;
  ExpectSameSession(session, SampleSession());

  VaskNxLogin login = SampleLogin("jane");
  VaskNxLogin& loginAlias = login;
  login = loginAlias;
  ExpectSameLogin(login, SampleLogin("jane"));
}

// 65535 is the largest 16-bit port. It must come back unchanged from all three records, and the
// session's port must widen before addition: 65535 + 4000 is 69535, where a 16-bit result would
// wrap to 3999.
TEST(Records, PortsKeepSixteenBitsAndWidenForArithmetic) {
  const VaskNxServer server("h", "i", 65535);
  const DriveShare share("h", 65535, "s");
  const VaskNxSession session("h", 65535, "c", false, "vnc", VaskNxLogin(), share, DriveShare(),
                              VncSettings(), false);
  EXPECT_EQ(server.GetPort(), 65535);
  EXPECT_EQ(share.GetPort(), 65535);
  EXPECT_EQ(session.GetPort(), 65535);
  // The offset of 4000 matches the local forward port that the SSH tests connect to, the desktop
  // port plus 4000.
  EXPECT_EQ(session.GetPort() + 4000, 69535);
  EXPECT_EQ(session.GetPort() + 5000, 70535);
}

}  // namespace
