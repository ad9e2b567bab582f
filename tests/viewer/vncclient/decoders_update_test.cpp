// Every decoder behind the framebuffer-update reader: each rectangle must
// consume exactly its own bytes for the next header to be found.
#include <gtest/gtest.h>

#include "decoder_support.h"
#include "vncclient/pseudo_encodings.h"
#include "vncclient/raw_encoding.h"
#include "vncclient/rich_cursor.h"
#include "vncclient/server_messages.h"
#include "vncclient/tight_encoding.h"
#include "vncclient/zrle_encoding.h"

namespace vncclient::test {
namespace {

// One list shared by these tests and given to SetEncodings, so the update reader knows every
// decoder and pseudo-encoding used on the wire below.
std::vector<std::shared_ptr<Encoding>> Announced() {
  return {std::make_shared<TightEncoding>(),      std::make_shared<ZRLEEncoding>(),
          std::make_shared<RawEncoding>(),        std::make_shared<CompressLevel>(7),
          std::make_shared<FineQualityLevel>(40), std::make_shared<SubsampleLevel>(2),
          std::make_shared<NewFBSize>(),          std::make_shared<Fence>(),
          std::make_shared<ContinuousUpdates>(),  std::make_shared<RichCursor>(),
          std::make_shared<LastRect>(),           std::make_shared<DesktopName>(),
          std::make_shared<ExtendedDesktopSize>()};
}

// Throws rather than returning null, so a rectangle of the wrong kind fails the test through
// gtest's exception handling instead of dereferencing null.
template <class T>
const T& As(const Rectangle& r) {
  const auto* enc = dynamic_cast<const T*>(r.Enc.get());
  if (enc == nullptr) throw std::runtime_error("rectangle of another kind");
  return *enc;
}

TEST(DecodersInAnUpdate, EachRectangleReadsItsOwnBytes) {
  // Two separate streams, one for each of the two decoders that inflate; each Chunk continues only
  // its own stream.
  Deflater zrle, tight;
  const Bytes zrleChunk = zrle.Chunk({1, 9, 8, 7});
  const Bytes tightChunk = tight.Chunk(RgbBytes(Picture(4, 1)));
  const Bytes jpeg = EncodeJpeg(Picture(8, 8), 8, 8);
  // The wire begins after the message type byte, with padding and then a count of 65535 that is
  // never reached: the test expects the header of type -224 to end the update after eight
  // rectangles, leaving 0x77 unread. The 2×1 cursor takes 8 pixel bytes at 4 bytes a pixel and one
  // mask byte for its single row.
  const Bytes wire = Wire()
                         .U8(0)
                         .U16(65535)
                         .RectHeader(0, 0, 4, 1, 7)
                         .U8(0x00)
                         .Raw(CompactLength(tightChunk.size()))
                         .Raw(tightChunk)
                         .RectHeader(4, 0, 2, 2, 16)
                         .U32(static_cast<uint32_t>(zrleChunk.size()))
                         .Raw(zrleChunk)
                         .RectHeader(1, 1, 2, 1, -239)
                         .Raw(Bytes(8, 0x40))
                         .Raw({0xC0})
                         .RectHeader(0, 0, 0, 0, -307)
                         .U32(4)
                         .Text("desk")
                         .RectHeader(0, 0, 800, 600, -308)
                         .U8(1)
                         .Zeros(3)
                         .U32(0)
                         .Zeros(4)
                         .U16(800)
                         .U16(600)
                         .U32(0)
                         .RectHeader(0, 0, 8, 8, 7)
                         .U8(0x90)
                         .Raw(CompactLength(jpeg.size()))
                         .Raw(jpeg)
                         .RectHeader(0, 0, 1, 1, 0)
                         .Raw({1, 2, 3, 4})
                         .RectHeader(0, 0, 3, 1, 7)
                         .U8(0x80)
                         .Raw({5, 6, 7})
                         .RectHeader(0, 0, 0, 0, -224)
                         .U8(0x77);  // not part of the update
  // At most 5 bytes per read, so every decoder's reads cross short reads; no sentinel, since the
  // wire ends in its own 0x77.
  DecoderHarness h(wire, 5, "", false);
  ASSERT_TRUE(h.conn.SetEncodings(Announced()));
  FramebufferUpdateMessage kind;
  auto msg = kind.Read(h.conn, h.reader);
  ASSERT_TRUE(msg) << msg.error().text;
  const auto& rects = dynamic_cast<FramebufferUpdateMessage&>(**msg).Rectangles;
  // Eight rectangles: the terminating header is not kept as one.
  ASSERT_EQ(rects.size(), 8u);
  EXPECT_EQ(As<TightEncoding>(rects[0]).Colors, Picture(4, 1));
  EXPECT_EQ(PixelsOf(As<ZRLEEncoding>(rects[1]), 2, 2), std::vector<Color>(4, Color{9, 8, 7}));
  EXPECT_EQ(As<RichCursor>(rects[2]).Mask, Bytes{0xC0});
  EXPECT_EQ(As<DesktopName>(rects[3]).Name, "desk");
  EXPECT_EQ(As<ExtendedDesktopSize>(rects[4]).Screens.at(0).Width, 800);
  EXPECT_EQ(PixelsOf(As<TightEncoding>(rects[5]), 8, 8).size(), 64u);
  EXPECT_EQ(As<RawEncoding>(rects[6]).Colors.size(), 1u);
  EXPECT_EQ(PixelsOf(As<TightEncoding>(rects[7]), 3, 1), std::vector<Color>(3, Color{5, 6, 7}));
  // The byte after the update is still there, so together the decoders read exactly the update's
  // bytes.
  auto after = h.reader.ReadByte();
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, 0x77);
}

// A painter that keeps the kinds it drew, has nothing to draw into yet, or
// fails.
struct RecordingPainter : RectanglePainter {
  // Draws records the rectangle's kind, NotYet has no picture to draw into, and Fails returns an
  // error.
  enum { kDraws, kNotYet, kFails } mode = kDraws;
  std::vector<int32_t> drawn;
  Result<bool> Paint(const Rectangle& rect) override {
    if (mode == kFails) return Err("could not decode jpeg: JPEG error: broken");
    // False tells the reader that nothing was drawn, so the rectangle keeps its decoded data.
    if (mode == kNotYet) return false;
    drawn.push_back(rect.Enc->Type());
    return true;
  }
};

// Pixel rectangles go to the connection's painter as they are read and keep
// only their place and kind; other rectangles, and every rectangle while the
// painter has no picture, keep their data; the painter's failure is the
// update's.
TEST(DecodersInAnUpdate, PixelRectanglesAreDrawnAsTheyAreRead) {
  Deflater zrle;
  const Bytes zrleChunk = zrle.Chunk({1, 9, 8, 7});
  // Four rectangles: raw, a Tight fill, ZRLE, and a cursor that is not a pixel rectangle.
  const Bytes wire = Wire()
                         .U8(0)
                         .U16(4)
                         .RectHeader(0, 0, 1, 1, 0)
                         .Raw({1, 2, 3, 4})
                         .RectHeader(2, 0, 3, 1, 7)
                         .U8(0x80)
                         .Raw({5, 6, 7})
                         .RectHeader(4, 0, 2, 2, 16)
                         .U32(static_cast<uint32_t>(zrleChunk.size()))
                         .Raw(zrleChunk)
                         .RectHeader(1, 1, 2, 1, -239)
                         .Raw(Bytes(8, 0x40))
                         .Raw({0xC0});
  // Each mode gets its own painter, connection and reader over the same wire, since a failed read
  // stops partway through it.
  for (auto mode :
       {RecordingPainter::kDraws, RecordingPainter::kNotYet, RecordingPainter::kFails}) {
    SCOPED_TRACE(int(mode));
    auto painter = std::make_shared<RecordingPainter>();
    painter->mode = mode;
    auto config = std::make_shared<ClientConfig>();
    config->Painter = painter;
    // The empty MemoryConn takes the bytes that SetEncodings writes.
    ClientConn conn(std::make_unique<MemoryConn>(Bytes{}), config);
    conn.PixelFormat = Rgb888();
    ASSERT_TRUE(conn.SetEncodings(Announced()));
    WireConn in(wire, SIZE_MAX, "");
    Reader reader(in);
    FramebufferUpdateMessage kind;
    auto msg = kind.Read(conn, reader);
    if (mode == RecordingPainter::kFails) {
      ASSERT_FALSE(msg);
      // The painter's error comes back as the update's error with its text unchanged.
      EXPECT_EQ(msg.error().text, "could not decode jpeg: JPEG error: broken");
      continue;
    }
    ASSERT_TRUE(msg) << msg.error().text;
    const auto& rects = dynamic_cast<FramebufferUpdateMessage&>(**msg).Rectangles;
    ASSERT_EQ(rects.size(), 4u);
    const bool drew = mode == RecordingPainter::kDraws;
    // The three pixel rectangles are drawn in wire order; the cursor never reaches the painter.
    const std::vector<int32_t> none, pixelKinds{0, 7, 16};
    EXPECT_EQ(painter->drawn, drew ? pixelKinds : none);
    for (size_t i = 0; i < 3; ++i) {
      // Once drawn, a rectangle keeps only a DrawnRectangle that still reports its type; when not
      // drawn it keeps its decoder.
      EXPECT_EQ(dynamic_cast<const DrawnRectangle*>(rects[i].Enc.get()) != nullptr, drew) << i;
      EXPECT_EQ(rects[i].Enc->Type(), pixelKinds[i]);
    }
    // A drawn ZRLE rectangle has no pixels left to hand on; an undrawn one still hands on its
    // four.
    EXPECT_EQ(PixelsOf(*rects[2].Enc, 2, 2).empty(), drew);
    EXPECT_EQ(As<RichCursor>(rects[3]).Mask, Bytes{0xC0});
  }
}

TEST(DecodersInAnUpdate, AnnouncedLevelRefusesItsRectangle) {
  // An update of one rectangle whose type is one of the announced levels.
  const Bytes wire = Wire().U8(0).U16(1).RectHeader(0, 0, 1, 1, -249);
  DecoderHarness h(wire, SIZE_MAX, "", false);
  ASSERT_TRUE(h.conn.SetEncodings(Announced()));
  FramebufferUpdateMessage kind;
  auto msg = kind.Read(h.conn, h.reader);
  ASSERT_FALSE(msg);
  // Announcing a level does not make it decodable: the whole update fails with this text.
  EXPECT_EQ(msg.error().text, "compress level is a pseudo-encoding not implemented");
}

}  // namespace
}  // namespace vncclient::test
