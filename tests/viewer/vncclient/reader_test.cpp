// The reader task: the server messages it delivers and the errors that end it.
#include <gtest/gtest.h>

#include "test_support.h"
#include "vncclient/client.h"
#include "vncclient/raw_encoding.h"
#include "vncclient/server_messages.h"

namespace vncclient {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::StubEncoding;
using test::Wire;

// Each test gets a socket-pair server and a config with room for four queued messages and one
// error. Start runs the handshake, then announces any decoders it is given. A test that changes
// config must do so before Start.
class ReaderTest : public testing::Test {
 protected:
  void Start(std::vector<std::shared_ptr<Encoding>> encodings = {}) {
    auto c = test::Connect(server, config);
    ASSERT_TRUE(c) << c.error().text;
    conn = *c;
    if (!encodings.empty()) {
      ASSERT_TRUE(conn->SetEncodings(std::move(encodings)));
    }
  }
  // Waits up to 5 s for the reader task to queue a message; null when none arrives.
  std::unique_ptr<ServerMessage> Next() {
    auto m = config->ServerMessageCh->TryTake(5s);
    return m ? std::move(*m) : nullptr;
  }
  // Gives the error the reader task ended with, or a placeholder whose text makes the comparison
  // fail readably.
  Error EndError() {
    auto e = config->ErrorCh->TryTake(5s);
    return e ? *e : Err("<no error within 5 s>");
  }
  // Ending the server's sending lets the reader meet end of stream; the drain then waits, at most
  // 5 s, for the client to close its end.
  void TearDown() override {
    server.EndSending();
    server.ReceiveUntilClosed();
  }

  test::ScriptedServer server;
  // Built once for each fixture, so a test may set AnswerFencesOnRead, ServerMessages or the
  // queues before calling Start.
  std::shared_ptr<ClientConfig> config = [] {
    auto c = std::make_shared<ClientConfig>();
    c->ServerMessageCh = std::make_shared<ServerMessageChannel>(4);
    c->ErrorCh = std::make_shared<ErrorChannel>(1);
    return c;
  }();
  std::shared_ptr<ClientConn> conn;
};

// Message type 0, one padding byte and the rectangle count; callers append the rectangle headers.
Wire Update(uint16_t count) { return std::move(Wire().U8(0).U8(0).U16(count)); }

struct ErrorCase {
  std::string name;
  std::vector<int32_t> announced;  // stub decoders that read nothing
  Bytes stream;                    // then the server ends the stream
  std::string error;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// Every stream is followed by end of stream. A bell (type 2) has no body, so the next type read
// meets EOF. Counts of 1001 and 65534 fail, while UpdateCases passes 1000 and 65535. An origin or
// height of 16385 fails, while BoundsThemselvesPass accepts origin and size 5120x2880.
std::vector<ErrorCase> ErrorCases() {
  // 5120 x 2880 = 14,745,600 pixels, and four of them make exactly 58,982,400, the bound. Raw,
  // never announced, still decodes type 0: 2x1 at 32 bits needs 8 bytes and only 5 come. 64 MiB +
  // 1 = 67,108,865. The fence cases declare a payload of 4 and send 1 byte.
  return {
      {"ClosedBetweenMessages", {}, {}, "could not read message type: EOF"},
      {"ClosedAfterAWholeMessage", {}, Wire().U8(2), "could not read message type: EOF"},
      {"UnknownType", {}, Wire().U8(4), "no such message type: 4"},
      {"RectangleCount1001", {}, Update(1001), "excessive rectangle count 1001"},
      {"RectangleCount65534", {}, Update(65534), "excessive rectangle count 65534"},
      {"OriginXBeyond",
       {7},
       Update(1).RectHeader(16385, 0, 1, 1, 7),
       "excessive rectangle origin 16385x0 size 1x1 encoding 7"},
      {"UpdatePixelsBeyondBound",
       {7},  // four whole-desktop rectangles reach the bound; the fifth passes it
       Update(5)
           .RectHeader(0, 0, 5120, 2880, 7)
           .RectHeader(0, 0, 5120, 2880, 7)
           .RectHeader(0, 0, 5120, 2880, 7)
           .RectHeader(0, 0, 5120, 2880, 7)
           .RectHeader(0, 0, 5120, 2880, 7),
       "excessive update size: more than 58982400 pixels"},
      {"RichCursorsBeyondBound",
       {-239},  // cursor images are held with the update: they count as pixels
       [] {
         // Sixteen whole-desktop cursor rectangles exceed the pixel bound even though their stub
         // decoders read no bytes.
         Wire w = Update(16);
         for (int i = 0; i < 16; ++i) w.RectHeader(0, 0, 5120, 2880, -239);
         return w;
       }(),
       "excessive update size: more than 58982400 pixels"},
      {"HeightBeyond",
       {7},
       Update(1).RectHeader(0, 0, 16, 16385, -1),
       "excessive rectangle origin 0x0 size 16x16385 encoding -1"},
      {"TightNotAnnounced",
       {},
       Update(1).RectHeader(0, 0, 1, 1, 7),
       "unsupported encoding type: 7"},
      {"LastRectNotAnnounced",
       {7},
       Update(65535).RectHeader(0, 0, 0, 0, -224),
       "unsupported encoding type: -224"},
      {"ClosedInsideRectangleHeader", {}, Update(1).U16(0).U16(0).U8(1), "unexpected EOF"},
      {"ClosedInsideRawPixels",
       {},
       Update(1).RectHeader(0, 0, 2, 1, 0).U32(0x11223344).U8(1),
       "unexpected EOF"},
      {"ClosedInsideCutText", {}, Wire().U8(3).Zeros(3).U32(5).Text("ab"), "unexpected EOF"},
      {"CutTextBeyondBound",
       {},
       Wire().U8(3).Zeros(3).U32(64 * 1024 * 1024 + 1),
       "server cut text too long (67108865 bytes, at most 67108864)"},
      {"ClosedInsideFencePayload",
       {},
       Wire().U8(248).Zeros(3).U32(0).U8(4).U8(1),
       "unexpected EOF"},
  };
}

class ReaderErrorTest : public ReaderTest, public testing::WithParamInterface<ErrorCase> {};

// Stubs for the announced types are registered. The stream is sent and then closed, and the
// reader's single error is checked by text and by kind.
TEST_P(ReaderErrorTest, EndsWithText) {
  const ErrorCase& c = GetParam();
  std::vector<std::shared_ptr<Encoding>> encs;
  for (int32_t t : c.announced) encs.push_back(std::make_shared<StubEncoding>(t));
  Start(encs);
  server.Send(c.stream);
  server.EndSending();
  const Error end = EndError();
  EXPECT_EQ(end.text, c.error);
  // A stream cut short is told apart by its kind, not its text.
  EXPECT_EQ(end.kind, c.error.ends_with("EOF") ? ErrorKind::EndOfStream : ErrorKind::Protocol);
  // The reader closes the connection once its error has been taken.
  server.ReceiveUntilClosed();
  // closedSeen holds only when the drain read end of stream, not when its wait ran out.
  EXPECT_TRUE(server.closedSeen());
}

INSTANTIATE_TEST_SUITE_P(Errors, ReaderErrorTest, testing::ValuesIn(ErrorCases()),
                         [](const auto& info) { return info.param.name; });

// A rectangle reduced to comparable fields: type 999 marks a missing decoder, and tag -1 a result
// that is not a stub.
struct Rect {
  uint16_t x, y, w, h;
  int32_t type;
  int tag;
  bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.x << "," << r.y << " " << r.w << "x" << r.h << " type " << r.type << " tag "
            << r.tag;
}

// Keeps the update's rectangles in order, so a LastRect marker that is missing from a wanted list
// shows it was not delivered.
std::vector<Rect> Flatten(const FramebufferUpdateMessage& m) {
  std::vector<Rect> out;
  for (const Rectangle& r : m.Rectangles) {
    const auto* stub = dynamic_cast<const StubEncoding*>(r.Enc.get());
    out.push_back(
        {r.X, r.Y, r.Width, r.Height, r.Enc ? r.Enc->Type() : 999, stub ? stub->tag : -1});
  }
  return out;
}

struct UpdateCase {
  std::string name;
  Bytes stream;
  std::vector<Rect> want;  // tag -1: not a stub (Raw's own result)
};

void PrintTo(const UpdateCase& c, std::ostream* os) { *os << c.name; }

// thousand sends 1000 zero-size Raw rectangles, each with x set to its index, and Raw reads no
// pixels for them. all sends 65535 zero-width, one-high rectangles under type 7, and the update
// ends after the last one without any marker.
std::vector<UpdateCase> UpdateCases() {
  Wire thousand = Update(1000);
  for (int i = 0; i < 1000; ++i) thousand.RectHeader(i, 0, 0, 0, 0);
  Wire all = Update(65535);
  for (int i = 0; i < 65535; ++i) all.RectHeader(0, 0, 0, 1, 7);
  // In LastRectEndsTheUpdate the -224 rectangle ends the update early and is not itself delivered,
  // although the count said 65535.
  return {
      {"Empty", Update(0), {}},
      {"Thousand", thousand,
       [] {
         std::vector<Rect> r;
         for (uint16_t i = 0; i < 1000; ++i) r.push_back({i, 0, 0, 0, 0, -1});
         return r;
       }()},
      {"LastRectEndsTheUpdate",
       Update(65535)
           .RectHeader(1, 2, 3, 4, 7)
           .RectHeader(0, 0, 0, 0, 0)
           .RectHeader(0, 0, 0, 0, -224),
       {{1, 2, 3, 4, 7, 2}, {0, 0, 0, 0, 0, -1}}},
      {"UntilLastRectWithoutMarker", all, std::vector<Rect>(65535, Rect{0, 0, 0, 1, 7, 2})},
      {"BoundsThemselvesPass",
       Update(1).RectHeader(5120, 2880, 5120, 2880, 7),
       {{5120, 2880, 5120, 2880, 7, 2}}},
      // The announced stub under 0 is replaced by Raw, the later stub under 7 wins.
      {"RawAlwaysPresentAndLaterEntryWins",
       Update(2).RectHeader(0, 0, 1, 1, 0).U32(0x01020304).RectHeader(9, 9, 1, 1, 7),
       {{0, 0, 1, 1, 0, -1}, {9, 9, 1, 1, 7, 2}}},
  };
}

class ReaderUpdateTest : public ReaderTest, public testing::WithParamInterface<UpdateCase> {};

TEST_P(ReaderUpdateTest, DeliversRectangles) {
  // Announced: 0 with tag 0, 7 with tags 1 and then 2, and -224 for LastRect.
  Start({std::make_shared<StubEncoding>(0, 0), std::make_shared<StubEncoding>(7, 1),
         std::make_shared<StubEncoding>(-224), std::make_shared<StubEncoding>(7, 2)});
  // A bell after the update shows where the reader resumed.
  server.Send(Wire().Raw(GetParam().stream).U8(2));
  auto m = Next();
  auto* update = dynamic_cast<FramebufferUpdateMessage*>(m.get());
  ASSERT_NE(update, nullptr);
  EXPECT_EQ(Flatten(*update), GetParam().want);
  auto bell = Next();
  EXPECT_NE(dynamic_cast<BellMessage*>(bell.get()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Updates, ReaderUpdateTest, testing::ValuesIn(UpdateCases()),
                         [](const auto& info) { return info.param.name; });

// The first message sets two colours from entry 10. Each 16-bit channel keeps its high byte, so
// 0x1234, 0xff00 and 0x00ff give 0x12, 0xff and 0x00. The second sets three colours from 255: only
// entry 255 fits in the map, and the other two are not written to 0 and 1, though the message
// still carries all three.
TEST_F(ReaderTest, ColorMapEntriesKeepTheHighByteAndStayInsideTheMap) {
  Start();
  server.Send(Wire()
                  .U8(1)
                  .U8(0)
                  .U16(10)
                  .U16(2)
                  .U16(0x1234)
                  .U16(0xff00)
                  .U16(0x00ff)
                  .U16(0xabcd)
                  .U16(0x0100)
                  .U16(0x8080)
                  .U8(1)
                  .U8(0)
                  .U16(255)
                  .U16(3)
                  .U16(0x1100)
                  .U16(0x2200)
                  .U16(0x3300)
                  .U16(0x4400)
                  .U16(0x5500)
                  .U16(0x6600)
                  .U16(0x7700)
                  .U16(0x8800)
                  .U16(0x9900));
  auto m = Next();
  auto* first = dynamic_cast<SetColorMapEntriesMessage*>(m.get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->FirstColor, 10);
  ASSERT_EQ(first->Colors.size(), 2u);
  auto m2 = Next();
  auto* beyond = dynamic_cast<SetColorMapEntriesMessage*>(m2.get());
  ASSERT_NE(beyond, nullptr);
  EXPECT_EQ(beyond->Colors.size(), 3u);
  auto rgb = [](const Color& c) { return std::tuple(c.R, c.G, c.B); };
  EXPECT_EQ(rgb(conn->ColorMap[10]), std::tuple(0x12, 0xff, 0x00));
  EXPECT_EQ(rgb(conn->ColorMap[11]), std::tuple(0xab, 0x01, 0x80));
  EXPECT_EQ(rgb(conn->ColorMap[255]), std::tuple(0x11, 0x22, 0x33));
  EXPECT_EQ(rgb(conn->ColorMap[0]), std::tuple(0, 0, 0));  // no wrap-around
}

// Sent in order: an empty cut text, a 4-byte cut text ending in byte 0xE9, a fence with flags
// 0x80000002 and payload 0xdeadbeef, a bell (2) and type 150. AnswerFencesOnRead is not set here,
// so the fence is queued as it came.
TEST_F(ReaderTest, CutTextFenceBellAndEndOfUpdates) {
  Start();
  server.Send(Wire()
                  .U8(3)
                  .Zeros(3)
                  .U32(0)
                  .U8(3)
                  .Zeros(3)
                  .U32(4)
                  .Text("caf\xe9")
                  .U8(248)
                  .Zeros(3)
                  .U32(0x80000002)
                  .U8(4)
                  .U32(0xdeadbeef)
                  .U8(2)
                  .U8(150));
  auto empty = Next();
  ASSERT_NE(dynamic_cast<ServerCutTextMessage*>(empty.get()), nullptr);
  EXPECT_EQ(static_cast<ServerCutTextMessage&>(*empty).Text, "");
  auto text = Next();
  ASSERT_NE(dynamic_cast<ServerCutTextMessage*>(text.get()), nullptr);
  EXPECT_EQ(static_cast<ServerCutTextMessage&>(*text).Text, "caf\xe9");  // bytes as sent
  auto m = Next();
  auto* fence = dynamic_cast<ServerFenceMessage*>(m.get());
  ASSERT_NE(fence, nullptr);
  EXPECT_EQ(fence->Flags, 0x80000002u);
  EXPECT_EQ(fence->Length, 4);
  EXPECT_EQ(fence->Payload, (Bytes{0xde, 0xad, 0xbe, 0xef}));
  auto bell = Next();
  EXPECT_EQ(bell ? bell->Name() : "", "BellMessage");
  auto end = Next();
  EXPECT_EQ(end ? end->Name() : "", "EndOfContinuousUpdatesMessage");
}

// Answered where they are read, fence requests go no further, and those
// that came together are answered together; a fence without the request
// flag still goes on, and so does what follows. A request that came alone
// is answered at once.
TEST_F(ReaderTest, FenceRequestsAnsweredOnRead) {
  // The expected answers clear the request bit and bit 2, keep bit 0 and set bit 1. 0x80000007 is
  // answered with 3, 0x80000000 with 2 and 0x80000001 with 3, each carrying the request's payload.
  config->AnswerFencesOnRead = true;
  Start();
  auto fence = [](uint32_t flags, Bytes payload) {
    return Wire().U8(248).Zeros(3).U32(flags).U8(uint8_t(payload.size())).Raw(payload);
  };
  server.Send(Wire()
                  .Raw(fence(0x80000007, {0xab, 0xcd}))
                  .Raw(fence(0x80000000, {}))
                  .Raw(fence(1, {}))
                  .U8(2));
  // A fence message is 9 bytes before its payload, so the two answers take 9 + 2 and 9 bytes.
  EXPECT_EQ(server.Receive(11 + 9), Bytes(Wire().Raw(fence(3, {0xab, 0xcd})).Raw(fence(2, {}))));
  auto m = Next();
  auto* response = dynamic_cast<ServerFenceMessage*>(m.get());
  ASSERT_NE(response, nullptr);
  // Flags 1 has no request bit, so this fence is queued rather than answered.
  EXPECT_EQ(response->Flags, 1u);
  auto bell = Next();
  EXPECT_EQ(bell ? bell->Name() : "", "BellMessage");
  server.Send(fence(0x80000001, {7}));
  EXPECT_EQ(server.Receive(10), Bytes(fence(3, {7})));
}

// A server that sends nothing but fence requests: the answers go out a few
// at a time, never all held until the flood ends, and none is lost.
TEST(FenceFlood, AnswersStayFewAtATimeAndAllGoOut) {
  constexpr int kRequests = 100000;
  constexpr size_t kAnswerBytes = 9 + 4;
  Wire stream;
  stream.Text("RFB 003.008\n")
      .U8(1)
      .U8(1)
      .U32(0)
      .Raw(test::ServerInit(64, 48, test::Rgb888(), "d"));
  Wire answers;
  for (uint32_t i = 0; i < kRequests; ++i) {
    // Each request has flags 0x80000000 and payload i. Its expected answer has flags 2 and the
    // same payload: 1,300,000 bytes of answers in all.
    stream.U8(248).Zeros(3).U32(0x80000000).U8(4).U32(i);
    answers.U8(248).Zeros(3).U32(2).U8(4).U32(i);
  }
  stream.Raw(Update(0));
  auto memory = std::make_unique<test::MemoryConn>(stream);
  test::MemoryConn& server = *memory;
  auto config = std::make_shared<ClientConfig>();
  // With room for one message, the update can be queued only after the reader has got past every
  // fence before it.
  config->ServerMessageCh = std::make_shared<ServerMessageChannel>(1);
  config->ErrorCh = std::make_shared<ErrorChannel>(1);
  config->AnswerFencesOnRead = true;
  auto conn = Client(std::move(memory), config);
  ASSERT_TRUE(conn) << conn.error().text;

  // The update comes once every answer before it has been queued.
  auto update = config->ServerMessageCh->TryTake(20s);
  ASSERT_TRUE(update && *update);
  EXPECT_EQ((*update)->Name(), "FramebufferUpdateMessage");
  // The client's 12 version bytes, its security-type choice and its ClientInit byte.
  const size_t handshake = 12 + 1 + 1;
  // Waits until the handshake and every answer are written, or until 20 s have passed.
  const Bytes written = server.WrittenOnce(handshake + answers.bytes().size(), 20s);
  // 4096 bytes allow at most 315 answers of 13 bytes in one write.
  EXPECT_LE(server.largestWrite(), 4096u)
      << "answers held: " << server.largestWrite() / kAnswerBytes;
  ASSERT_EQ(written.size(), handshake + answers.bytes().size());
  EXPECT_TRUE(
      std::equal(answers.bytes().begin(), answers.bytes().end(), written.begin() + handshake));
}

// A replacement kind for type 2 that carries one byte.
class TaggedBell : public ServerMessage {
 public:
  Result<std::unique_ptr<ServerMessage>> Read(ClientConn&, Reader& r) override {
    auto b = r.ReadByte();
    if (!b) return b.error();
    auto m = std::make_unique<TaggedBell>();
    m->tag = *b;
    // The derived pointer is converted to the base type that Result holds.
    return std::unique_ptr<ServerMessage>(std::move(m));
  }
  uint8_t Type() const override { return 2; }
  uint8_t tag = 0;
};

TEST_F(ReaderTest, ConfiguredKindReplacesBuiltIn) {
  // Its Type of 2 makes it the kind read for message type 2, in place of the built-in bell.
  config->ServerMessages = {std::make_shared<TaggedBell>()};
  Start();
  server.Send(Wire().U8(2).U8(0xaa));
  auto m = Next();
  auto* bell = dynamic_cast<TaggedBell*>(m.get());
  ASSERT_NE(bell, nullptr);
  EXPECT_EQ(bell->tag, 0xaa);
}

TEST_F(ReaderTest, WithoutQueueMessagesAreReadAndDropped) {
  config->ServerMessageCh = nullptr;
  Start();
  // With no queue, the bell and the 1x1 Raw update with its 4 pixel bytes are still parsed and
  // dropped, so the reader reaches type 4 and ends with its error.
  server.Send(Wire().U8(2).Raw(Update(1).RectHeader(0, 0, 1, 1, 0).U32(0)).U8(4));
  EXPECT_EQ(EndError().text, "no such message type: 4");
}

}  // namespace
}  // namespace vncclient
