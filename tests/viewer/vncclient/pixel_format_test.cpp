// The 16-byte wire form of a pixel format, and its printed form.
#include "vncclient/pixel_format.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace vncclient {
namespace {

using test::Bytes;

// Rgb888 on the wire: 32 bits per pixel, depth 24, little-endian, true colour, each maximum as a
// big-endian 16-bit 255, shifts 0, 8 and 16, then three padding bytes.
TEST(PixelFormat, WriteGivesTheWireForm) {
  auto wire = WritePixelFormat(test::Rgb888());
  ASSERT_TRUE(wire);
  EXPECT_EQ(Bytes(wire->begin(), wire->end()),
            (Bytes{0x20, 0x18, 0, 1, 0, 0xff, 0, 0xff, 0, 0xff, 0, 8, 16, 0, 0, 0}));
}

// With true colour off, the given maxima and shifts (7, 7, 3, 1, 2, 3) are all written as zero.
TEST(PixelFormat, WriteOfColorMapFormatZeroesMaximaAndShifts) {
  auto wire = WritePixelFormat(PixelFormat{8, 8, true, false, 7, 7, 3, 1, 2, 3});
  ASSERT_TRUE(wire);
  EXPECT_EQ(Bytes(wire->begin(), wire->end()),
            (Bytes{8, 8, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Flag bytes 2 and 255 both read as true. For a colour-map format, the maxima and shifts on the
// wire come out as zero, and the three padding bytes are ignored whatever they hold.
TEST(PixelFormat, ReadTakesAnyNonZeroFlagAndIgnoresColorMapFields) {
  struct Case {
    Bytes wire;
    PixelFormat want;
  };
  const std::vector<Case> cases = {
      {{16, 16, 2, 255, 0, 31, 0, 63, 0, 31, 11, 5, 0, 9, 9, 9},
       {16, 16, true, true, 31, 63, 31, 11, 5, 0}},
      {{8, 8, 0, 0, 0, 7, 0, 7, 0, 3, 0, 3, 6, 0, 0, 0}, {8, 8, false, false, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    test::MemoryConn net(c.wire);
    Reader r(net);
    PixelFormat pf;
    ASSERT_TRUE(ReadPixelFormat(r, pf));
    EXPECT_EQ(pf, c.want) << FormatPixelFormat(pf);
  }
  // Fifteen bytes is one short of the sixteen-byte form, and the read fails partway.
  test::MemoryConn shortConn(Bytes(15, 0));
  Reader r(shortConn);
  PixelFormat pf;
  EXPECT_EQ(ReadPixelFormat(r, pf).error().text, "unexpected EOF");
}

TEST(PixelFormat, PrintsAsRecord) {
  EXPECT_EQ(FormatPixelFormat(test::Rgb888()),
            "vncclient.PixelFormat{BPP:0x20, Depth:0x18, BigEndian:false, TrueColor:true, "
            "RedMax:0xff, GreenMax:0xff, BlueMax:0xff, RedShift:0x0, GreenShift:0x8, "
            "BlueShift:0x10}");
}

}  // namespace
}  // namespace vncclient
