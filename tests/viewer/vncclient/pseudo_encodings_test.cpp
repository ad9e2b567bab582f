// The pseudo-encodings' numbers, refusals and payloads, and the rich cursor.
#include "vncclient/pseudo_encodings.h"

#include <gtest/gtest.h>

#include "decoder_support.h"
#include "vncclient/rich_cursor.h"

namespace vncclient::test {
namespace {

// Each level is a base plus its argument: CompressLevel(7) is -256+7 = -249, FineQualityLevel(40)
// is -512+40 = -472, and SubsampleLevel(2) is -768+2 = -766. Every pseudo-encoding reports a Size
// of 0.
TEST(PseudoEncodings, TypeNumbers) {
  const std::pair<std::shared_ptr<Encoding>, int32_t> cases[] = {
      {std::make_shared<CompressLevel>(7), -249},
      {std::make_shared<CompressLevel>(0), -256},
      {std::make_shared<FineQualityLevel>(40), -472},
      {std::make_shared<SubsampleLevel>(2), -766},
      {std::make_shared<ContinuousUpdates>(), -313},
      {std::make_shared<Fence>(), -312},
      {std::make_shared<LastRect>(), -224},
      {std::make_shared<NewFBSize>(), -223},
      {std::make_shared<ExtendedDesktopSize>(), -308},
      {std::make_shared<DesktopName>(), -307},
      {std::make_shared<RichCursor>(), -239},
  };
  for (const auto& [enc, type] : cases) {
    EXPECT_EQ(enc->Type(), type);
    EXPECT_EQ(enc->Size(), 0);
  }
}

// Each of these kinds fails on Read with its own text. AtSentinel, checked after every decode in
// this file, shows that no byte was taken.
TEST(PseudoEncodings, AnnounceOnlyKindsRefuseAndReadNothing) {
  const std::pair<std::shared_ptr<Encoding>, std::string> cases[] = {
      {std::make_shared<CompressLevel>(7), "compress level is a pseudo-encoding not implemented"},
      {std::make_shared<FineQualityLevel>(40),
       "fine quality level is a pseudo-encoding not implemented"},
      {std::make_shared<SubsampleLevel>(2), "subsample level is a pseudo-encoding not implemented"},
      {std::make_shared<ContinuousUpdates>(),
       "continuous updates is a pseudo-encoding not implemented"},
      {std::make_shared<Fence>(), "fence is a pseudo-encoding not implemented"},
  };
  for (const auto& [enc, text] : cases) {
    DecoderHarness h(Bytes{});
    auto got = h.Read(*enc, 10, 10);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, text);
    EXPECT_TRUE(h.AtSentinel());
  }
}

// Neither marker carries a payload. Even with a 1920x1080 rectangle, NewFBSize reads nothing.
TEST(PseudoEncodings, MarkersReadNothing) {
  DecoderHarness h(Bytes{});
  LastRect last;
  NewFBSize size;
  EXPECT_NE(h.Decode<LastRect>(last, 0, 0), nullptr);
  EXPECT_NE(h.Decode<NewFBSize>(size, 1920, 1080), nullptr);
  EXPECT_TRUE(h.AtSentinel());
}

// A count byte and three padding bytes, then per screen a 32-bit id, 16-bit x, y, width and
// height, and 32-bit flags. Two screens take 4 + 2*16 = 36 bytes.
TEST(PseudoEncodings, ExtendedDesktopSizeReadsItsScreens) {
  DecoderHarness h(Wire()
                       .U8(2)
                       .Zeros(3)
                       .U32(7)
                       .U16(0)
                       .U16(0)
                       .U16(1280)
                       .U16(800)
                       .U32(0)
                       .U32(0x01020304)
                       .U16(1280)
                       .U16(16)
                       .U16(640)
                       .U16(480)
                       .U32(0x80000001));
  ExtendedDesktopSize decoder;
  auto got = h.Decode<ExtendedDesktopSize>(decoder, 1920, 800);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->ScreenCount, 2);
  ASSERT_EQ(got->Screens.size(), 2u);
  const ScreenInfo& s = got->Screens[1];
  EXPECT_EQ(s.Id, 0x01020304u);
  EXPECT_EQ(s.X, 1280);
  EXPECT_EQ(s.Y, 16);
  EXPECT_EQ(s.Width, 640);
  EXPECT_EQ(s.Height, 480);
  EXPECT_EQ(s.Flags, 0x80000001u);
  EXPECT_EQ(got->Screens[0].Width, 1280);
  EXPECT_TRUE(h.AtSentinel());

  // A count of 0 with its padding yields an empty screen list and consumes all four bytes.
  DecoderHarness none(Wire().U8(0).Zeros(3));
  got = none.Decode<ExtendedDesktopSize>(decoder, 0, 0);
  ASSERT_NE(got, nullptr);
  EXPECT_TRUE(got->Screens.empty());
  EXPECT_TRUE(none.AtSentinel());
}

// A 32-bit length, then the name bytes, with at most 65536 allowed. S32(-2) is read as the
// unsigned length 4294967294, so it is refused the same way as 65537. A length of 4 followed by
// two bytes fails partway.
TEST(PseudoEncodings, DesktopName) {
  struct Case {
    Bytes wire;
    std::string name;  // empty with error set: the expected failure
    std::string error;
  };
  const Case cases[] = {
      {Wire().U32(0), "", ""},
      {Wire().U32(5).Text("d\xC3\xA9sk"), "d\xC3\xA9sk", ""},
      {Wire().U32(65537), "", "desktop name too long (65537 bytes, at most 65536)"},
      {Wire().S32(-2), "", "desktop name too long (4294967294 bytes, at most 65536)"},
      {Wire().U32(4).Text("ab"), "", "unexpected EOF"},
  };
  for (const Case& c : cases) {
    DecoderHarness h(c.wire, SIZE_MAX, "", c.error.empty());
    DesktopName decoder;
    auto got = h.Read(decoder, 0, 0);
    if (!c.error.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().text, c.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error().text;
    auto* name = dynamic_cast<DesktopName*>(got->get());
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Name, c.name);
    // Length counts bytes, not characters: the second case's name is five bytes.
    EXPECT_EQ(name->Length, c.name.size());
    EXPECT_TRUE(h.AtSentinel());
  }
}

// A cursor of w x h pixels in the connection's format, then its mask.
Bytes CursorWire(size_t pixelBytes, size_t w, size_t h, uint8_t fill = 0x11) {
  return Wire().Raw(Bytes(pixelBytes * w * h, fill)).Raw(Bytes(h * ((w + 7) / 8), 0xA5));
}

TEST(RichCursor, ReadsPixelsThenMask) {
  struct Case {
    uint16_t w, h;
    size_t maskBytes;
  };
  // Mask sizes follow the rule above: 32x32 needs 4*32 = 128, 512x1024 needs 64*1024 = 65536, and
  // 0x0 reads nothing.
  for (const Case& c : {Case{32, 32, 128}, Case{17, 2, 6}, Case{512, 1024, 65536}, Case{0, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    // Four bytes per pixel matches the harness's default 32-bit format, the one used in the first
    // case of the next test.
    DecoderHarness h(CursorWire(4, c.w, c.h));
    RichCursor decoder;
    auto got = h.Decode<RichCursor>(decoder, c.w, c.h);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->Colors.size(), size_t{c.w} * c.h);
    EXPECT_EQ(got->Mask, Bytes(c.maskBytes, 0xA5));
    EXPECT_TRUE(h.AtSentinel());
  }
}

TEST(RichCursor, ConvertsByThePixelFormat) {
  // Little-endian 32 bits, red in the low byte: the bytes 10 20 30 00.
  DecoderHarness trueColor(Wire().Raw({10, 20, 30, 0}).U8(0x80));
  RichCursor decoder;
  auto got = trueColor.Decode<RichCursor>(decoder, 1, 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->Colors[0], (Color{10, 20, 30}));

  // 16 bits, 5-6-5: the bytes 00 F8 are red 31, unscaled.
  DecoderHarness rgb565(Wire().Raw({0x00, 0xF8}).U8(0x80));
  // The format is changed on the harness's connection before decoding, and the cursor reads pixels
  // by it: two bytes each here.
  rgb565.conn.PixelFormat = PixelFormat{16, 16, false, true, 31, 63, 31, 11, 5, 0};
  got = rgb565.Decode<RichCursor>(decoder, 1, 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->Colors[0], (Color{31, 0, 0}));

  // A colour map: pixel 5 is entry 5.
  DecoderHarness mapped(Wire().Raw({5, 0}).U8(0x40));
  mapped.conn.PixelFormat = PixelFormat{8, 8, false, false, 0, 0, 0, 0, 0, 0};
  // Only entry 5 is set. The second pixel, 0, maps to entry 0 and gives black. One mask byte
  // covers both pixels of the row.
  mapped.conn.ColorMap[5] = Color{7, 8, 9};
  got = mapped.Decode<RichCursor>(decoder, 2, 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->Colors[0], (Color{7, 8, 9}));
  EXPECT_EQ(got->Colors[1], (Color{0, 0, 0}));
  EXPECT_TRUE(mapped.AtSentinel());
}

// A 2x2 cursor at four bytes per pixel needs 16 pixel bytes plus 2 mask bytes. Ten bytes end
// inside the pixels ("unexpected EOF"), while sixteen end just before the mask, so its read gets
// no byte ("EOF").
TEST(RichCursor, CutShortFailsWithTheReadError) {
  DecoderHarness pixels(Bytes(10, 0), SIZE_MAX, "", false);
  RichCursor decoder;
  auto got = pixels.Read(decoder, 2, 2);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "unexpected EOF");
  DecoderHarness mask(Bytes(16, 0), SIZE_MAX, "", false);
  got = mask.Read(decoder, 2, 2);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().text, "EOF");
}

}  // namespace
}  // namespace vncclient::test
