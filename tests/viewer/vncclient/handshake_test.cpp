// The opening exchange against a scripted server: what the client sends, and
// how every path ends.
#include <gtest/gtest.h>

#include "test_support.h"
#include "vncclient/client.h"
#include "vncclient/client_auth.h"

namespace vncclient {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::Wire;

// The sixteen-byte challenge every password case receives after the server picks type 2, so each
// expected response can be a fixed constant.
const Bytes kChallenge = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
// DES-ECB of kChallenge under the key of "secret12" (bit-reversed bytes
// ce a6 c6 4e a6 2e 8c 4c), computed with OpenSSL.
const Bytes kSecret12Response = {0xad, 0xcd, 0x99, 0x7f, 0x8e, 0x16, 0xfe, 0xe5,
                                 0x75, 0xe9, 0x73, 0xf9, 0x3c, 0x2b, 0x62, 0xb4};
// The same challenge under the all-zero key of an empty password.
const Bytes kEmptyPasswordResponse = {0x49, 0x1e, 0x89, 0x0d, 0xe9, 0xac, 0xe9, 0x32,
                                      0x83, 0x8a, 0x49, 0x79, 0x2f, 0x22, 0x13, 0xf3};

// Builds a fresh auth object for each case; the order of the vector is the client's preference,
// which is why V8ClientOrderWinsOverServerOrder answers 1 even though the server lists 2 first.
std::shared_ptr<ClientAuth> None() { return std::make_shared<ClientAuthNone>(); }
// PasswordAuth keeps the text it is given. The V8PasswordBeyondEightBytesIsCut case expects
// "secret12xyz" to give the same response as "secret12", so only the first eight bytes count.
std::shared_ptr<ClientAuth> Password(std::string pw) {
  return std::make_shared<PasswordAuth>(std::move(pw));
}

// A 1280x800 ServerInit in Rgb888 named "testdesk". Every successful script ends with it so that
// Client can finish the handshake.
Bytes Init() { return test::ServerInit(1280, 800, test::Rgb888(), "testdesk"); }
// A failure reason in its wire form: a 32-bit length, then the text. For example, "go away"
// becomes length 7 followed by seven bytes.
Bytes Reason(std::string_view text) {
  return Wire().U32(static_cast<uint32_t>(text.size())).Text(text);
}

// One scripted path: the server's whole stream, the client's auth list and exclusive flag, the
// exact bytes the client must write, and the expected error text.
struct HandshakeCase {
  std::string name;
  Bytes server;  // everything the server sends, then it ends the stream
  std::vector<std::shared_ptr<ClientAuth>> auth;
  Bytes client;       // exactly what the client must send before it closes
  std::string error;  // empty when the handshake succeeds
  // When set, the ClientInit shared flag goes out as 0 instead of 1, as the second case expects.
  bool exclusive = false;
};

// In 3.8 the server sends a count and a type list, the client answers with one chosen byte, and a
// 32-bit SecurityResult follows. In 3.3 the server sends one 32-bit type, the client sends no
// choice byte, and None skips the SecurityResult. Minors 7 and 889 both get the 3.3 reply.
std::vector<HandshakeCase> Cases() {
  // Each banner is twelve bytes and is used twice: as the server's greeting, and as the client's
  // reply the expectations check.
  const Bytes v8 = Wire().Text("RFB 003.008\n");
  const Bytes v3 = Wire().Text("RFB 003.003\n");
  return {
      {"V8None", Wire().Raw(v8).U8(1).U8(1).U32(0).Raw(Init()), {}, Wire().Raw(v8).U8(1).U8(1), ""},
      {"V8ExclusiveSendsSharedFlagZero",
       Wire().Raw(v8).U8(1).U8(1).U32(0).Raw(Init()),
       {},
       Wire().Raw(v8).U8(1).U8(0),
       "",
       true},
      {"V8ClientOrderWinsOverServerOrder",
       Wire().Raw(v8).U8(2).U8(2).U8(1).U32(0).Raw(Init()),
       {None(), Password("secret12")},
       Wire().Raw(v8).U8(1).U8(1),
       ""},
      {"V8VncAuth",
       Wire().Raw(v8).U8(1).U8(2).Raw(kChallenge).U32(0).Raw(Init()),
       {None(), Password("secret12")},
       Wire().Raw(v8).U8(2).Raw(kSecret12Response).U8(1),
       ""},
      {"V8PasswordBeyondEightBytesIsCut",
       Wire().Raw(v8).U8(1).U8(2).Raw(kChallenge).U32(0).Raw(Init()),
       {Password("secret12xyz")},
       Wire().Raw(v8).U8(2).Raw(kSecret12Response).U8(1),
       ""},
      {"V8EmptyPasswordUsesZeroKey",
       Wire().Raw(v8).U8(1).U8(2).Raw(kChallenge).U32(0).Raw(Init()),
       {Password("")},
       Wire().Raw(v8).U8(2).Raw(kEmptyPasswordResponse).U8(1),
       ""},
      {"V8NoSuitableType",
       Wire().Raw(v8).U8(1).U8(16),
       {None(), Password("x")},
       v8,
       "no suitable auth schemes found. server supported: []byte{0x10}"},
      {"V8EmptyAuthListMeansNone",
       Wire().Raw(v8).U8(2).U8(2).U8(16),
       {},
       v8,
       "no suitable auth schemes found. server supported: []byte{0x2, 0x10}"},
      {"V8NoTypesWithReason",
       Wire().Raw(v8).U8(0).Raw(Reason("go away")),
       {},
       v8,
       "no security types: go away"},
      {"V8NoTypesWithoutReason", Wire().Raw(v8).U8(0), {}, v8, "no security types: <error>"},
      {"V8NoTypesReasonBeyondBound",
       Wire().Raw(v8).U8(0).U32(0xffffffff),
       {},
       v8,
       "no security types: reason too long (4294967295 bytes, at most 1048576)"},
      {"V8RefusedWithReason",
       Wire().Raw(v8).U8(1).U8(2).Raw(kChallenge).U32(1).Raw(Reason("Authentication failure")),
       {Password("secret12")},
       Wire().Raw(v8).U8(2).Raw(kSecret12Response),
       "security handshake failed: Authentication failure"},
      {"V8RefusedWithoutReason",
       Wire().Raw(v8).U8(1).U8(1).U32(1),
       {},
       Wire().Raw(v8).U8(1),
       "security handshake failed: <error>"},
      {"V3NoneSkipsSecurityResult",
       Wire().Raw(v3).U32(1).Raw(Init()),
       {},
       Wire().Raw(v3).U8(1),
       ""},
      {"V7SpeaksV3", Wire().Text("RFB 003.007\n").U32(1).Raw(Init()), {}, Wire().Raw(v3).U8(1), ""},
      {"V3889SpeaksV3",
       Wire().Text("RFB 003.889\n").U32(1).Raw(Init()),
       {},
       Wire().Raw(v3).U8(1),
       ""},
      {"V3VncAuth",
       Wire().Raw(v3).U32(2).Raw(kChallenge).U32(0).Raw(Init()),
       {None(), Password("secret12")},
       Wire().Raw(v3).Raw(kSecret12Response).U8(1),
       ""},
      {"V3VncAuthRefusedAndClosed",
       Wire().Raw(v3).U32(2).Raw(kChallenge).U32(1),
       {Password("secret12")},
       Wire().Raw(v3).Raw(kSecret12Response),
       "security handshake failed: <error>"},
      {"V3TypeZero",
       Wire().Raw(v3).U32(0).Raw(Reason("Too many security failures")),
       {},
       v3,
       "server returned an invalid security type: 0x0. That means it likely rejected our "
       "connection."},
      {"V3UnconfiguredType",
       Wire().Raw(v3).U32(16),
       {None(), Password("x")},
       v3,
       "did not support server-requested auth scheme: 0x10"},
      {"V3NoneNotConfigured",
       Wire().Raw(v3).U32(1),
       {Password("x")},
       v3,
       "did not support server-requested auth scheme: 0x1"},
      {"MinorBelowThree",
       Wire().Text("RFB 004.000\n"),
       {},
       {},
       "unsupported minor version, less than 3: 0"},
      {"MajorBelowThree",
       Wire().Text("RFB 002.009\n"),
       {},
       {},
       "unsupported major version, less than 3: 2"},
      {"NotRfb", Wire().Text("HTTP/1.1 400"), {}, {}, "error parsing ProtocolVersion"},
      {"ShortBanner", Wire().Text("RFB 003"), {}, {}, "unexpected EOF"},
      {"NoBanner", {}, {}, {}, "EOF"},
      {"ClosedInsideServerInit",
       Wire().Raw(v8).U8(1).U8(1).U32(0).U16(1280).U8(3),
       {},
       Wire().Raw(v8).U8(1).U8(1),
       "unexpected EOF"},
      {"DesktopNameBeyondBound",
       Wire()
           .Raw(v8)
           .U8(1)
           .U8(1)
           .U32(0)
           .U16(1)
           .U16(1)
           .Raw(test::PixelFormatBytes(test::Rgb888()))
           .U32(65537),
       {},
       Wire().Raw(v8).U8(1).U8(1),
       "desktop name too long (65537 bytes, at most 65536)"},
  };
}

// Gives gtest the case name in failure output instead of a dump of every field.
void PrintTo(const HandshakeCase& c, std::ostream* os) { *os << c.name; }

class HandshakeTest : public testing::TestWithParam<HandshakeCase> {};

// The whole script is queued and its end marked before Client runs, so the client reads everything
// the server has and then meets end of stream.
TEST_P(HandshakeTest, SendsExactBytesAndEndsAsExpected) {
  const HandshakeCase& c = GetParam();
  test::ScriptedServer server;
  server.Send(c.server);
  server.EndSending();
  auto config = std::make_shared<ClientConfig>();
  config->Auth = c.auth;
  config->Exclusive = c.exclusive;
  // The channel holds one error. On success the session's reader reports its end here, and the
  // test checks it below.
  config->ErrorCh = std::make_shared<ErrorChannel>(1);

  // Client runs the whole handshake before returning either a connection or an error.
  auto conn = Client(server.ClientEnd(), config);
  if (c.error.empty()) {
    ASSERT_TRUE(conn) << conn.error().text;
  } else {
    ASSERT_FALSE(conn);
    EXPECT_EQ(conn.error().text, c.error);
  }
  // The connection is closed in both cases: by Client on failure, by the
  // reader after the server's end of stream on success.
  EXPECT_EQ(server.ReceiveUntilClosed(), c.client);
  EXPECT_TRUE(server.closedSeen());
  // After a successful handshake the reader waits for a message type, finds the server's end of
  // stream, and reports it. The five-second wait keeps a hung reader from stalling the test.
  if (conn) {
    auto err = config->ErrorCh->TryTake(5s);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->text, "could not read message type: EOF");
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, HandshakeTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

// A 16-bit 5-6-5 format and an empty name, to check that ServerInit fields reach the connection
// unchanged rather than merely matching the Rgb888 default.
TEST(Handshake, ServerInitFillsTheConnection) {
  test::ScriptedServer server;
  // Fields in order: bits per pixel, depth, big-endian, true colour, red/green/blue maxima, then
  // red/green/blue shifts.
  const PixelFormat pf{16, 16, true, true, 31, 63, 31, 11, 5, 0};
  server.Send(
      Wire().Text("RFB 003.008\n").U8(1).U8(1).U32(0).Raw(test::ServerInit(640, 480, pf, "")));
  auto conn = Client(server.ClientEnd(), std::make_shared<ClientConfig>());
  ASSERT_TRUE(conn) << conn.error().text;
  EXPECT_EQ((*conn)->FramebufferSizeNow().Width, 640);
  EXPECT_EQ((*conn)->FramebufferSizeNow().Height, 480);
  EXPECT_EQ((*conn)->PixelFormat, pf);
  EXPECT_EQ((*conn)->DesktopName, "");
}

// Only the banner arrives. With a 100 ms handshake bound, Client fails with the timeout text, and
// the test also confirms the connection is still closed.
TEST(Handshake, StalledServerEndsWithTimeout) {
  test::ScriptedServer server;
  server.Send(Wire().Text("RFB 003.008\n"));  // and then nothing
  auto config = std::make_shared<ClientConfig>();
  config->HandshakeTimeout = 100ms;
  auto conn = Client(server.ClientEnd(), config);
  ASSERT_FALSE(conn);
  EXPECT_EQ(conn.error().text, "read: i/o timeout after 100 ms");
  server.ReceiveUntilClosed();
  EXPECT_TRUE(server.closedSeen());
}

// Mirrors the bit order of one byte. Bit 0 (1) becomes bit 7 (128), and 3 becomes 192. 0x73 is
// 01110011, which reversed is 11001110, or 0xce.
TEST(PasswordAuth, ReverseBits) {
  EXPECT_EQ(PasswordAuth::reverseBits(1), 128);
  EXPECT_EQ(PasswordAuth::reverseBits(2), 64);
  EXPECT_EQ(PasswordAuth::reverseBits(3), 192);
  EXPECT_EQ(PasswordAuth::reverseBits(0x73), 0xce);
}

struct VersionCase {
  std::string input;
  unsigned major, minor;
  std::string error;
};

// The parse needs exactly twelve bytes ("RFB 3.8\n" has 8), a final newline, a comma-free dot, and
// an uppercase prefix. Extra leading zeros are accepted as long as the length stays twelve, as in
// "RFB 0003.08\n".
TEST(ParseProtocolVersion, Table) {
  const std::vector<VersionCase> cases = {
      {"RFB 003.008\n", 3, 8, ""},
      {"RFB 003.003\n", 3, 3, ""},
      {"RFB 3.8\n", 0, 0, "ProtocolVersion message too short (8 < 12)"},
      {"RFB 0003.08\n", 3, 8, ""},
      {"RFB 003.008 ", 0, 0, "newline in format does not match input"},
      {"RFB 003,008\n", 0, 0, "error parsing ProtocolVersion"},
      {"rfb 003.008\n", 0, 0, "error parsing ProtocolVersion"},
      {"RFB xyz.008\n", 0, 0, "error parsing ProtocolVersion"},
  };
  for (const auto& c : cases) {
    // Takes a raw pointer and length, and returns major then minor as a pair.
    auto v = ParseProtocolVersion(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size());
    if (c.error.empty()) {
      ASSERT_TRUE(v) << c.input << ": " << v.error().text;
      EXPECT_EQ(v->first, c.major) << c.input;
      EXPECT_EQ(v->second, c.minor) << c.input;
    } else {
      ASSERT_FALSE(v) << c.input;
      EXPECT_EQ(v.error().text, c.error) << c.input;
    }
  }
}

}  // namespace
}  // namespace vncclient
