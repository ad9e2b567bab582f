// The session request's exact text and what the launcher makes of replies.
#include "service/session_messages.h"

#include <gtest/gtest.h>

namespace {

// Fixes username ann, a password holding a double quote that must come out escaped, depth 24 and
// the tunnel, ftp and webdav flags; each case varies only the optional texts and the link.
VaskNxLogin Login(std::string serial, std::string printing, std::string branding,
                  std::string clientVersion, std::string link) {
  return VaskNxLogin("ann", "p\"w", serial, clientVersion, printing, branding, 24, false, "vnc",
                     false, true, link);
}

// Keys come out sorted with no spaces. Serial, printing, branding and client_version are dropped
// when empty, while link stays even as an empty string, and websock appears only when true. The
// last case shows UTF-8 bytes passing through raw, newline and tab becoming \n and \t escapes, and
// a negative depth written as it is.
TEST(SessionRequestText, ListsSortedKeysCompactlyAndOmitsEmptyOptionalTexts) {
  struct Case {
    VaskNxLogin login;
    bool websock;
    std::string text;
  };
  const Case cases[] = {
      {Login("ab12", "pdf", "corvelline", "corvelline-desktop-client-win32-v3.0.3", "lan"), true,
       R"({"branding":"corvelline","client_version":"corvelline-desktop-client-win32-v3.0.3",)"
       R"("display":{"depth":24},"enable_ftp":false,"enable_webdav":true,"link":"lan",)"
       R"("password":"p\"w","printing":"pdf","protocol":"vnc","serial":"ab12",)"
       R"("tunnel_mode":false,"username":"ann","websock":true})"},
      {Login("", "", "", "", ""), true,
       R"({"display":{"depth":24},"enable_ftp":false,"enable_webdav":true,"link":"",)"
       R"("password":"p\"w","protocol":"vnc","tunnel_mode":false,"username":"ann","websock":true})"},
      {Login("", "", "", "", "wan"), false,
       R"({"display":{"depth":24},"enable_ftp":false,"enable_webdav":true,"link":"wan",)"
       R"("password":"p\"w","protocol":"vnc","tunnel_mode":false,"username":"ann"})"},
      {VaskNxLogin("j\xc3\xb6rg\n", "tab\there", "", "", "", "", -1, true, "nx", true, false, "x"),
       true,
       "{\"display\":{\"depth\":-1},\"enable_ftp\":true,\"enable_webdav\":false,\"link\":\"x\","
       "\"password\":\"tab\\there\",\"protocol\":\"nx\",\"tunnel_mode\":true,"
       "\"username\":\"j\xc3\xb6rg\\n\",\"websock\":true}"},
  };
  for (const Case& c : cases) EXPECT_EQ(SessionRequestText(c.login, c.websock), c.text);
}

// A lone 0xff byte is not valid UTF-8, so building the text throws, and what it throws is a
// std::string.
TEST(SessionRequestText, RefusesTextThatIsNotUtf8) {
  const VaskNxLogin login("\xff", "", "", "", "", "", 24, false, "vnc", false, false, "");
  EXPECT_THROW(SessionRequestText(login, true), std::string);
}

// Writes a share as host:port:salt, so an empty default share reads :0: in a summary.
std::string Share(const DriveShare& share) {
  return share.GetHost() + ":" + std::to_string(share.GetPort()) + ":" + share.GetSalt();
}

// The session in one line: host port cookie tunnel-mode protocol websock ftp
// webdav quality,compression,subsample.
std::string Summary(const VaskNxSession& s) {
  const VncSettings v = s.GetSettings();
  return s.GetHost() + " " + std::to_string(s.GetPort()) + " " + s.GetCookie() + " " +
         (s.GetTunnelMode() ? "tunnel " : "direct ") + s.GetProtocol() +
         (s.IsWebsock() ? " websock " : " forward ") + Share(s.GetFtp()) + " " +
         Share(s.GetWebdav()) + " " + std::to_string(v.GetQuality()) + "," +
         std::to_string(v.GetCompression()) + "," + std::to_string(v.GetSubsample());
}

const VaskNxServer kServer("gw.example", "10.0.0.5", 22);
// Link lan never appears in a reply, so finding it in the parsed session shows the login is
// carried over from the request.
const VaskNxLogin kLogin("ann", "pw", "", "", "", "", 24, false, "vnc", false, false, "lan");

// Under kServerIpWhenWebsock, a websock reply with no session host takes the server's IP. A
// missing protocol becomes nx, and missing shares and settings give :0: and 40,9,2. A numeric
// cookie or protocol is kept as its digits, and port 65537 keeps its low 16 bits (65537 - 65536 =
// 1). Bytes after a NUL are ignored.
TEST(ParseSessionReply, MakesTheSessionWithItsDefaults) {
  struct Case {
    std::string reply, session;
  };
  const Case cases[] = {
      {R"({"session":{"cookie":"c","port":1},"websock":true})",
       "10.0.0.5 1 c direct nx websock :0: :0: 40,9,2"},
      {R"({"session":{"cookie":"k","port":5901,"host":"desk"},"tunnel_mode":true,)"
       R"("protocol":"vnc","ftp":{"salt":"s","port":21,"host":"f"},)"
       R"("webdav":{"salt":"t","port":80,"host":"w"},)"
       R"("settings":{"subsample":1,"compression":3,"quality":80}})",
       "desk 5901 k tunnel vnc forward f:21:s w:80:t 80,3,1"},
      {R"({"session":{"cookie":17,"port":2,"host":"h"},"protocol":5})",
       "h 2 17 direct 5 forward :0: :0: 40,9,2"},
      {R"({"session":{"cookie":"c","port":65537},"websock":true})",
       "10.0.0.5 1 c direct nx websock :0: :0: 40,9,2"},
      {std::string(R"({"session":{"cookie":"c","port":3},"websock":true})") + '\0' + "junk",
       "10.0.0.5 3 c direct nx websock :0: :0: 40,9,2"},
  };
  for (const Case& c : cases) {
    const VaskNxSession session =
        ParseSessionReply(c.reply, kServer, kLogin, ReplyHost::kServerIpWhenWebsock);
    // The reply is streamed into the failure message so a failing case names its input.
    EXPECT_EQ(Summary(session), c.session) << c.reply;
    EXPECT_EQ(session.GetLogin().GetLink(), "lan");
  }
}

// Nested `depth` arrays deep: far below the longest response, far beyond
// what a recursive reader survives.
std::string Nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Thrown when a reply has no session object and no usable err, or when its err is neither a string
// nor a number.
const std::string kNoSession = "The web proxy's reply does not describe a desktop session";

// Each reply holds a fault: a host missing while websock is not true, a share without salt,
// settings missing compression, a member of the wrong type, or a host nested 100000 deep. The
// reply's own err text is thrown when err is a string or a number (17 gives "17"). An err that is
// an object or nested deep, or a reply with no session, gives kNoSession instead, even when the
// whole reply is deep nesting.
TEST(ParseSessionReply, FailsWithTheRepliesOwnText) {
  struct Case {
    std::string reply, failure;
  };
  const Case cases[] = {
      {R"({"session":{"cookie":"c","port":1},"err":"No desktop free"})", "No desktop free"},
      {R"({"session":{"cookie":"c","port":1},"websock":false,"err":"e1"})", "e1"},
      {R"({"session":{"cookie":"c","port":1},"websock":true,)"
       R"("settings":{"subsample":1,"quality":80},"err":"bad settings"})",
       "bad settings"},
      {R"({"session":{"cookie":"c","port":1,"host":"h"},"webdav":{"port":1,"host":"w"},)"
       R"("err":"bad share"})",
       "bad share"},
      {R"({"session":{"cookie":"c","port":"1","host":"h"},"err":"p"})", "p"},
      {R"({"session":{"cookie":"c","port":1.5,"host":"h"},"err":"f"})", "f"},
      {R"({"session":{"cookie":"c","port":1,"host":"h"},"websock":"yes","err":"w"})", "w"},
      {R"({"session":{"cookie":"c","port":2,"host":["h"]},"err":"host"})", "host"},
      {R"({"session":{"cookie":"c","port":1},"websock":true,"protocol":null,"err":"n"})", "n"},
      {R"({"session":{"cookie":true,"port":1},"websock":true,"err":"b"})", "b"},
      {R"({"session":{"cookie":"c","port":1},"websock":true,"ftp":[],"err":"s"})", "s"},
      {R"({"session":{"cookie":"c","port":1,"host":)" + Nested(100000) + R"(},"err":"deep"})",
       "deep"},
      {R"({"err":{"code":7}})", kNoSession},
      {R"({"err":)" + Nested(100000) + "}", kNoSession},
      {Nested(100000), kNoSession},
      {R"({"err":17})", "17"},
      {R"({"websock":true})", kNoSession},
      {"[1,2]", kNoSession},
  };
  // Each case must throw a std::string; a normal return is recorded as a failure.
  for (const Case& c : cases) {
    try {
      ParseSessionReply(c.reply, kServer, kLogin, ReplyHost::kServerIpWhenWebsock);
      ADD_FAILURE() << "no failure for " << c.reply;
    } catch (const std::string& text) {
      EXPECT_EQ(text, c.failure);
    }
  }
}

// Text that is not JSON is not mapped to kNoSession: the thrown text is the JSON library's
// parse_error 101 message behind a Decode error prefix.
TEST(ParseSessionReply, ReportsTextThatIsNotJsonWithTheParsersMessage) {
  const VaskNxServer server("h", "1.2.3.4", 22);
  try {
    ParseSessionReply("<html>", server, VaskNxLogin(), ReplyHost::kServerIpWhenWebsock);
    FAIL() << "no failure";
  } catch (const std::string& text) {
    EXPECT_TRUE(text.starts_with("Decode error [json.exception.parse_error.101]")) << text;
  }
}

// With kSessionHost the host always comes from the reply's session, and websock stays false even
// though the reply sets it true.
TEST(ParseSessionReply, SshStrategiesIgnoreWebsockAndAlwaysReadTheHost) {
  const VaskNxServer server("h", "1.2.3.4", 22);
  const VaskNxSession s =
      ParseSessionReply(R"({"session":{"cookie":"c","port":9,"host":"d"},"websock":true})", server,
                        VaskNxLogin(), ReplyHost::kSessionHost);
  EXPECT_EQ(s.GetHost(), "d");
  EXPECT_FALSE(s.IsWebsock());
}

}  // namespace
