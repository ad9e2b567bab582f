// The exact bytes of every client message, and the state that two of them change.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "test_support.h"
#include "vncclient/client.h"
#include "vncclient/raw_encoding.h"
#include "vncclient/server_messages.h"

namespace vncclient {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::Wire;

// A connection after a plain 3.8 handshake, with the server end at hand.
class Connected : public testing::Test {
 protected:
  // The whole handshake is queued before Client runs: the banner, one security type 1, a zero
  // result word, then ServerInit built from serverFormat.
  void SetUp() override {
    server.Send(Wire()
                    .Text("RFB 003.008\n")
                    .U8(1)
                    .U8(1)
                    .U32(0)
                    .Raw(test::ServerInit(1024, 768, serverFormat, "desk")));
    // The channels are put in the config before it is handed to Client; the tests later wait on
    // them with TryTake.
    config->ServerMessageCh = std::make_shared<ServerMessageChannel>(8);
    config->ErrorCh = std::make_shared<ErrorChannel>(1);
    auto c = Client(server.ClientEnd(), config);
    ASSERT_TRUE(c) << c.error().text;
    conn = *c;
    // The client's 12-byte banner, its one-byte security type and its one-byte ClientInit make 14;
    // draining them means each test's Receive starts at the first message it sends.
    ASSERT_EQ(server.Receive(14).size(), 14u);  // banner, type, ClientInit
  }
  // Ending the server's stream first, then draining the client's bytes until its end closes, so a
  // test does not finish with the client still attached.
  void TearDown() override {
    server.EndSending();
    server.ReceiveUntilClosed();
  }

  // A member rather than a constant, so that a subclass constructor can change it before SetUp
  // sends ServerInit.
  PixelFormat serverFormat = test::Rgb888();
  test::ScriptedServer server;
  std::shared_ptr<ClientConfig> config = std::make_shared<ClientConfig>();
  std::shared_ptr<ClientConn> conn;
};

using Numbered = test::StubEncoding;

// One client call, the exact bytes it should put on the wire, and the error text it should return
// instead when error is not empty.
struct MessageCase {
  std::string name;
  std::function<Status(ClientConn&)> send;
  Bytes wire;         // what reaches the server; nothing when error is set
  std::string error;  // empty: success
};

// Lets gtest print a failing case by its name rather than by its function and bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

std::vector<MessageCase> MessageCases() {
  return {
      {"CutTextAscii", [](ClientConn& c) { return c.CutText("abc"); },
       Wire().U8(6).Zeros(3).U32(3).Text("abc"), ""},
      {"CutTextLatin1FromUtf8", [](ClientConn& c) { return c.CutText("caf\xc3\xa9"); },
       Wire().U8(6).Zeros(3).U32(4).Text("caf\xe9"), ""},
      {"CutTextEmpty", [](ClientConn& c) { return c.CutText(""); }, Wire().U8(6).Zeros(3).U32(0),
       ""},
      {"CutTextBeyondLatin1AsQuestionMarks",
       [](ClientConn& c) {
         // Each multi-byte sequence, three bytes or four, turns into a single '?', so the expected
         // length of 13 counts characters, not the input's bytes.
         return c.CutText("Don\xe2\x80\x99t \xe2\x80\x93 5 \xe2\x82\xac \xf0\x9f\x98\x80");
       },
       Wire().U8(6).Zeros(3).U32(13).Text("Don?t ? 5 ? ?"), ""},
      {"CutTextMalformedBytesAsQuestionMarks",
       [](ClientConn& c) { return c.CutText("a\xe9z\xc3"); },
       Wire().U8(6).Zeros(3).U32(4).Text("a?z?"), ""},
      {"SetDesktopSizeOneScreen", [](ClientConn& c) { return c.SetDesktopSize(1, 1280, 800); },
       Wire()
           .U8(251)
           .U8(0)
           .U16(1280)
           .U16(800)
           .U8(1)
           .U8(0)
           .U32(0)
           .U16(0)
           .U16(0)
           .U16(1280)
           .U16(800)
           .U32(0),
       ""},
      {"SetDesktopSizeNoScreen", [](ClientConn& c) { return c.SetDesktopSize(0, 1280, 800); },
       Wire().U8(251).U8(0).U16(1280).U16(800).U8(0).U8(0), ""},
      {"SetDesktopSizeTwoScreensRefused",
       [](ClientConn& c) { return c.SetDesktopSize(2, 1280, 800); },
       {},
       "Unsupported number of screens: 2"},
      {"FenceEmpty", [](ClientConn& c) { return c.ClientFence(2, {}); },
       Wire().U8(248).Zeros(3).U32(2).U8(0), ""},
      {"FencePayload",
       [](ClientConn& c) {
         // The flags word goes out unchanged as a U32 and the payload length as a single byte
         // before the payload, which is why the 256-byte case is refused.
         return c.ClientFence(0x80000003, {9, 8, 7});
       },
       Wire().U8(248).Zeros(3).U32(0x80000003).U8(3).U8(9).U8(8).U8(7), ""},
      {"FencePayloadBeyondByteRefused",
       [](ClientConn& c) { return c.ClientFence(2, Bytes(256, 1)); },
       {},
       "fence payload too long: 256 bytes"},
      {"EnableContinuousUpdatesOff",
       [](ClientConn& c) { return c.EnableContinuousUpdates(false, 1, 2, 300, 400); },
       Wire().U8(150).U8(0).U16(1).U16(2).U16(300).U16(400), ""},
      {"EnableContinuousUpdatesOn",
       [](ClientConn& c) { return c.EnableContinuousUpdates(true, 0, 0, 1024, 768); },
       Wire().U8(150).U8(1).U16(0).U16(0).U16(1024).U16(768), ""},
      {"UpdateRequestFull",
       [](ClientConn& c) { return c.FramebufferUpdateRequest(false, 0, 0, 1024, 768); },
       Wire().U8(3).U8(0).U16(0).U16(0).U16(1024).U16(768), ""},
      {"UpdateRequestIncremental",
       [](ClientConn& c) { return c.FramebufferUpdateRequest(true, 5, 6, 7, 8); },
       Wire().U8(3).U8(1).U16(5).U16(6).U16(7).U16(8), ""},
      {"KeyDown", [](ClientConn& c) { return c.KeyEvent(0xFF0D, true); },
       Wire().U8(4).U8(1).Zeros(2).U32(0xFF0D), ""},
      {"KeyUp", [](ClientConn& c) { return c.KeyEvent(0x61, false); },
       Wire().U8(4).U8(0).Zeros(2).U32(0x61), ""},
      {"PointerLeftButton", [](ClientConn& c) { return c.PointerEvent(1, 10, 20); },
       Wire().U8(5).U8(1).U16(10).U16(20), ""},
      {"SetEncodingsEmpty", [](ClientConn& c) { return c.SetEncodings({}); },
       Wire().U8(2).U8(0).U16(0), ""},
      {"SetEncodingsInOrder",
       [](ClientConn& c) {
         // The encodings go out in the order given, each as a signed 32-bit number, so -224
         // travels as a negative S32.
         return c.SetEncodings({std::make_shared<Numbered>(7), std::make_shared<Numbered>(0),
                                std::make_shared<Numbered>(-224)});
       },
       Wire().U8(2).U8(0).U16(3).S32(7).S32(0).S32(-224), ""},
      {"SetPixelFormat", [](ClientConn& c) { return c.SetPixelFormat(test::Rgb888()); },
       Bytes{0x00, 0x00, 0x00, 0x00, 0x20, 0x18, 0x00, 0x01, 0x00, 0xFF,
             0x00, 0xFF, 0x00, 0xFF, 0x00, 0x08, 0x10, 0x00, 0x00, 0x00},
       ""},
  };
}

class ClientMessageTest : public Connected, public testing::WithParamInterface<MessageCase> {};

TEST_P(ClientMessageTest, SendsExactBytes) {
  const MessageCase& c = GetParam();
  // The call runs on the connection that SetUp made, once per case.
  Status s = c.send(*conn);
  if (c.error.empty()) {
    EXPECT_TRUE(s) << s.error().text;
  } else {
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, c.error);
  }
  // A key event as a marker shows that nothing else was sent.
  ASSERT_TRUE(conn->KeyEvent(0xABCD, false));
  // A key-up event in its 8-byte form: type 4, flag 0, two padding bytes, the key.
  const Bytes marker = Wire().U8(4).U8(0).Zeros(2).U32(0xABCD);
  Bytes want = c.wire;
  // With the marker appended, any extra bytes from the call, or any bytes at all from a refused
  // call, shift the marker and make the comparison fail.
  want.insert(want.end(), marker.begin(), marker.end());
  // Waits at most one second for the exact count, so a missing byte fails rather than hangs.
  EXPECT_EQ(server.Receive(want.size(), 1s), want);
}

INSTANTIATE_TEST_SUITE_P(Messages, ClientMessageTest, testing::ValuesIn(MessageCases()),
                         [](const auto& info) { return info.param.name; });

TEST_F(Connected, SetEncodingsKeepsTheList) {
  std::vector<std::shared_ptr<Encoding>> encs = {std::make_shared<Numbered>(16),
                                                 std::make_shared<Numbered>(-239)};
  ASSERT_TRUE(conn->SetEncodings(encs));
  // The vector compares shared_ptr values, so this holds only if the connection keeps the very
  // objects passed in, not copies.
  EXPECT_EQ(conn->EncodingsNow(), encs);
}

TEST_F(Connected, SetPixelFormatClearsTheColorMap) {
  // SetColorMapEntries with first colour 3 and one entry; the check below expects the 16-bit red
  // 0xff00 to be held as 0xff.
  server.Send(Wire().U8(1).U8(0).U16(3).U16(1).U16(0xff00).U16(0x8000).U16(0x4000));
  // Taking the message means the reader has got past it before ColorMap is read.
  auto msg = config->ServerMessageCh->TryTake(5s);
  ASSERT_TRUE(msg.has_value());
  ASSERT_EQ(conn->ColorMap[3].R, 0xff);

  const PixelFormat pf{16, 16, true, true, 31, 63, 31, 11, 5, 0};
  ASSERT_TRUE(conn->SetPixelFormat(pf));
  // The format takes effect with the next message the reader reads.
  server.Send(Wire().U8(2));
  ASSERT_TRUE(config->ServerMessageCh->TryTake(5s).has_value());
  // An empty colour-map message, first colour 7 and count 0, gives one more message boundary
  // before PixelFormat and ColorMap are checked.
  server.Send(Wire().U8(1).U8(0).U16(7).U16(0));
  ASSERT_TRUE(config->ServerMessageCh->TryTake(5s).has_value());
  EXPECT_EQ(conn->PixelFormat, pf);
  // Every entry must be zero, including entry 3 set above.
  for (const Color& c : conn->ColorMap) ASSERT_TRUE(c.R == 0 && c.G == 0 && c.B == 0);
}

// A server may send pixels and colour maps before the client's pixel format
// has reached it. The reader takes the new format between two messages:
// every rectangle is decoded in one format, and no decoder reads the format
// while it changes (which the thread sanitizer's build checks).
class ConnectedAt16Bits : public Connected {
 protected:
  // Runs before SetUp, so the ServerInit it sends carries this 16-bit little-endian format.
  ConnectedAt16Bits() { serverFormat = {16, 16, false, true, 31, 63, 31, 11, 5, 0}; }
};

TEST_F(ConnectedAt16Bits, PixelFormatChangesBetweenMessages) {
  constexpr int kEach = 1000;
  // 0xF800 is red in the server's format and blue in the one asked for.
  const Bytes pixels = Wire().U16(0x00F8).U16(0x00F8).U16(0x00F8).U16(0x00F8);
  const Bytes colorMap = Wire().U8(1).U8(0).U16(5).U16(1).U16(0x1200).U16(0x3400).U16(0x5600);
  const Bytes update = Wire().U8(0).U8(0).U16(1).RectHeader(0, 0, 2, 2, 0).Raw(pixels);
  // The server keeps sending while the main thread asks for the new format, so the switch lands
  // somewhere inside the stream of updates.
  std::thread serverTask([&] {
    for (int i = 0; i < kEach; ++i) server.Send(Wire().Raw(colorMap).Raw(update));
  });
  // The destructor runs even when an ASSERT returns early; ending the stream stops the sends so
  // the join cannot hang.
  struct Joined {  // on a failure too: the ended stream ends the sends
    test::ScriptedServer& server;
    std::thread& task;
    ~Joined() {
      server.EndSending();
      task.join();
    }
  } joined{server, serverTask};
  // Only the red and blue shifts differ from the server's format.
  ASSERT_TRUE(conn->SetPixelFormat({16, 16, false, true, 31, 63, 31, 0, 5, 11}));
  bool changed = false;
  // Each pass of the server thread sends two messages, so 2 * kEach is every message it sends.
  for (int i = 0; i < 2 * kEach; ++i) {
    auto m = config->ServerMessageCh->TryTake(5s);
    ASSERT_TRUE(m.has_value()) << i;
    auto* update = dynamic_cast<FramebufferUpdateMessage*>(m->get());
    // The colour-map messages are skipped; only updates carry pixels.
    if (update == nullptr) continue;
    auto* raw = dynamic_cast<RawEncoding*>(update->Rectangles.at(0).Enc.get());
    ASSERT_NE(raw, nullptr);
    const bool blue = raw->Colors[0].B == 31;  // components come unscaled
    // Once one update has come out blue, a red one after it means the old format was used again.
    ASSERT_TRUE(blue || !changed) << "the format changed back at message " << i;
    changed = blue;
    for (const ColorAlpha& c : raw->Colors) {
      // Every pixel of one rectangle must match the colour of its first, so a rectangle decoded
      // half in each format fails.
      ASSERT_EQ(std::tuple(c.R, c.G, c.B), blue ? std::tuple(0, 0, 31) : std::tuple(31, 0, 0));
    }
  }
  // At least one update was decoded after the switch.
  EXPECT_TRUE(changed);
}

TEST_F(Connected, FailedWriteLeavesStateAlone) {
  server.Close();
  // Waiting for the reader's error ensures the connection is closed before the two writes below
  // are tried.
  auto err = config->ErrorCh->TryTake(5s);  // the reader ends and closes
  ASSERT_TRUE(err.has_value());
  const PixelFormat before = conn->PixelFormat;
  EXPECT_FALSE(conn->SetPixelFormat(PixelFormat{8, 8, false, false, 0, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(conn->SetEncodings({std::make_shared<Numbered>(7)}));
  EXPECT_EQ(conn->PixelFormat, before);
  // No SetEncodings succeeded in this test, so the list must still be empty.
  EXPECT_TRUE(conn->EncodingsNow().empty());
}

TEST_F(Connected, MessagesFromManyTasksNeverInterleave) {
  constexpr int kTasks = 4, kEach = 500;
  std::vector<std::thread> tasks;
  for (int t = 0; t < kTasks; ++t) {
    tasks.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Even tasks send 8-byte key events; odd tasks send fences of 1 + 3 + 4 + 1 + 100 = 109
        // bytes, filled with 'b' or 'd'.
        if (t % 2 == 0) {
          (void)conn->KeyEvent(static_cast<uint32_t>(t), true);
        } else {
          (void)conn->ClientFence(0, std::vector<uint8_t>(100, static_cast<uint8_t>('a' + t)));
        }
      }
    });
  }
  // 2 tasks × 500 × 8 + 2 tasks × 500 × 109 = 8000 + 109000 = 117000 bytes.
  const size_t total = kTasks / 2 * kEach * 8 + kTasks / 2 * kEach * 109;
  const Bytes got = server.Receive(total);
  for (auto& t : tasks) t.join();
  ASSERT_EQ(got.size(), total);
  // Walks message by message: a fence broken by another message's bytes fails on its length byte
  // at offset 8 or on a fill byte that differs.
  for (size_t i = 0; i < got.size();) {  // every message must parse whole
    if (got[i] == 4) {
      i += 8;
    } else {
      ASSERT_EQ(got[i], 248) << "at " << i;
      ASSERT_EQ(got[i + 8], 100) << "at " << i;
      const uint8_t fill = got[i + 9];
      for (size_t k = 0; k < 100; ++k) ASSERT_EQ(got[i + 9 + k], fill);
      i += 109;
    }
  }
}

}  // namespace
}  // namespace vncclient
