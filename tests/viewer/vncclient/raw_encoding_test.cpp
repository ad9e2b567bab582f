// Raw rectangles in every pixel format, and the pixel-value rule.
#include "vncclient/raw_encoding.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "vncclient/client.h"
#include "vncclient/pixel_value.h"

namespace vncclient {

// Found by argument lookup from the comparisons of Colors lists.
bool operator==(const ColorAlpha& a, const ColorAlpha& b) {
  // Alpha is compared too: the wanted lists expect 255 for colour-map pixels and 0 for true-colour
  // ones, so a wrong alpha fails a case.
  return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A;
}
std::ostream& operator<<(std::ostream& os, const ColorAlpha& c) {
  // The unary plus prints each uint8_t channel as a number rather than as a character.
  return os << "{" << +c.R << "," << +c.G << "," << +c.B << "," << +c.A << "}";
}

namespace {

using test::Bytes;

// One decoding case: a pixel format, the rectangle size, the pixel bytes as sent, and the colours
// expected in row order.
struct RawCase {
  std::string name;
  PixelFormat pf;
  uint16_t width, height;
  Bytes wire;
  std::vector<ColorAlpha> want;
};

// Lets gtest show the case name instead of dumping the struct's bytes.
void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

// Fields run BPP, Depth, BigEndian, TrueColor, the three maxima, then the three shifts: here
// 16-bit little-endian with red max 31 at shift 11, green 63 at 5 and blue 31 at 0, so 0xF800
// gives red 31.
const PixelFormat kRgb565{16, 16, false, true, 31, 63, 31, 11, 5, 0};
const PixelFormat kColorMap8{8, 8, false, false, 0, 0, 0, 0, 0, 0};

std::vector<RawCase> Cases() {
  // Its maxima and shifts would make nonsense of a 32-bit value, yet the first case expects the
  // four bytes copied straight into R, G, B and A.
  PixelFormat oddly32{32, 24, true, true, 7, 7, 7, 3, 9, 27};
  PixelFormat rgb565be = kRgb565;
  rgb565be.BigEndian = true;
  // Worked: 0x4A gives red 0x4A & 7 = 2, green (0x4A >> 3) & 7 = 1 and blue (0x4A >> 6) & 3 = 1.
  PixelFormat bgr233{8, 8, false, true, 7, 7, 3, 0, 3, 6};
  // The second pixel, 0x012C = 300, lies past the 256 map entries and is expected black, with
  // alpha 255 like any map colour.
  PixelFormat colorMap16{16, 16, false, false, 0, 0, 0, 0, 0, 0};
  // Three bytes are taken for each pixel, but the case expects value zero, so the six 9s decode to
  // all-zero colours.
  PixelFormat rgb24{24, 24, false, true, 255, 255, 255, 0, 8, 16};
  // Shifts of 32 and 40 go past a 16-bit value: red and green are expected 0, while blue keeps the
  // low byte, so 0xCDAB gives 0xAB.
  PixelFormat wideShift{16, 16, false, true, 255, 255, 255, 32, 40, 0};
  return {
      {"Bpp32BytesAsSentWhateverTheFormat",
       oddly32,
       2,
       1,
       {1, 2, 3, 4, 5, 6, 7, 8},
       {{1, 2, 3, 4}, {5, 6, 7, 8}}},
      {"Bpp16LittleEndian",
       kRgb565,
       3,
       1,
       {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00},
       {{31, 0, 0, 0}, {0, 63, 0, 0}, {0, 0, 31, 0}}},
      {"Bpp16BigEndian", rgb565be, 1, 1, {0xF8, 0x00}, {{31, 0, 0, 0}}},
      {"Bpp16ShiftOf32OrMoreGivesZero", wideShift, 1, 1, {0xAB, 0xCD}, {{0, 0, 0xAB, 0}}},
      {"Bpp8TrueColor", bgr233, 2, 1, {0xFF, 0x4A}, {{7, 7, 3, 0}, {2, 1, 1, 0}}},
      {"Bpp8ColorMap", kColorMap8, 2, 1, {5, 0}, {{10, 20, 30, 255}, {1, 2, 3, 255}}},
      {"Bpp16ColorMapBeyondTheMapIsBlack",
       colorMap16,
       2,
       1,
       {0x05, 0x00, 0x2C, 0x01},
       {{10, 20, 30, 255}, {0, 0, 0, 255}}},
      {"Bpp24TakesThreeBytesAndValueZero",
       rgb24,
       2,
       1,
       {9, 9, 9, 9, 9, 9},
       {{0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"RowOrder", kRgb565, 1, 2, {0x00, 0xF8, 0x1F, 0x00}, {{31, 0, 0, 0}, {0, 0, 31, 0}}},
      {"ZeroWidthReadsNothing", kRgb565, 0, 5, {}, {}},
  };
}

class RawTest : public testing::TestWithParam<RawCase> {};

TEST_P(RawTest, Decodes) {
  const RawCase& c = GetParam();
  ClientConn conn(std::make_unique<test::MemoryConn>(Bytes{}), nullptr);
  conn.PixelFormat = c.pf;
  // Only entries 0 and 5 are set; the colour-map cases reach them with pixel values 0 and 5.
  conn.ColorMap[0] = {1, 2, 3};
  conn.ColorMap[5] = {10, 20, 30};
  Bytes wire = c.wire;
  wire.push_back(0x77);  // the next message's byte must stay unread
  // Three-byte pieces make a 4-byte pixel straddle two reads.
  test::MemoryConn net(wire, 3);
  Reader r(net);
  Rectangle rect;
  rect.Width = c.width;
  rect.Height = c.height;

  RawEncoding raw;
  auto got = raw.Read(conn, rect, r);
  ASSERT_TRUE(got) << got.error().text;
  auto* decoded = dynamic_cast<RawEncoding*>(got->get());
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->Colors, c.want);
  // Size counts four bytes per decoded colour, not the wire length: three 16-bit pixels take 6
  // wire bytes but give Size 12.
  EXPECT_EQ(decoded->Size(), static_cast<int>(4 * c.want.size()));
  EXPECT_EQ(r.ReadByte().value(), 0x77);
}

INSTANTIATE_TEST_SUITE_P(Formats, RawTest, testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

TEST(Raw, TruncatedPixelsFailWithStreamError) {
  ClientConn conn(std::make_unique<test::MemoryConn>(Bytes{}), nullptr);
  conn.PixelFormat = kRgb565;
  // With no bytes at all the read ends with plain EOF; with 3 of the 4 needed bytes it ends with
  // unexpected EOF.
  for (auto [wire, text] :
       {std::pair{Bytes{}, "EOF"}, std::pair{Bytes{1, 2, 3}, "unexpected EOF"}}) {
    test::MemoryConn net(wire);
    Reader r(net);
    Rectangle rect;
    rect.Width = 2;
    rect.Height = 1;
    auto got = RawEncoding().Read(conn, rect, r);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, text);
  }
}

TEST(PixelValue, ThirtyTwoBitsInBothByteOrders) {
  std::array<Color, 256> map{};
  const uint8_t bytes[4] = {0x11, 0x22, 0x33, 0x44};
  const PixelFormat be{32, 24, true, true, 255, 255, 255, 16, 8, 0};
  const PixelFormat le{32, 24, false, true, 255, 255, 255, 16, 8, 0};
  const Color b = PixelToColor(be, map, bytes);  // value 0x11223344
  const Color l = PixelToColor(le, map, bytes);  // value 0x44332211
  // Red takes shift 16 of the value: 0x11223344 gives 0x22, and 0x44332211 gives 0x33.
  EXPECT_EQ(std::tuple(b.R, b.G, b.B), std::tuple(0x22, 0x33, 0x44));
  EXPECT_EQ(std::tuple(l.R, l.G, l.B), std::tuple(0x33, 0x22, 0x11));
}

}  // namespace
}  // namespace vncclient
