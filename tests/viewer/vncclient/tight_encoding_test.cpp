// Tight rectangles built byte by byte, with zlib and libjpeg doing the
// server's compression.
#include "vncclient/tight_encoding.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "decoder_support.h"

namespace vncclient::test {
namespace {

// Colours with distinct channel bytes, so that any mix-up of channels or indices shows.
const Color kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 200, 0};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Basic-compression data as the server sends it: as they are below 12 bytes,
// otherwise a compact length and the next chunk of the stream.
Bytes Data(const Bytes& plain, Deflater& stream) {
  // Short data go out with no length and leave the stream untouched, so its state carries on to
  // the next chunk.
  if (plain.size() < 12) return plain;
  Bytes chunk = stream.Chunk(plain);
  // A compact length holds 7 bits per byte with a continuation bit: one byte up to 127, two up to
  // 16383, three beyond that.
  return Concat({CompactLength(chunk.size()), chunk});
}

// One decoding case. Its wire is built from a fresh Deflater for each case, and a size of -1 skips
// the tally check.
struct MainCase {
  const char* name;
  uint16_t w, h;
  std::function<Bytes(Deflater&)> wire;
  std::vector<Color> want;
  int size;  // the byte tally
};

// Control bytes used here: 0x80 is a fill; 0x00 is basic compression on stream 0 with no filter
// byte; 0x40 is the same followed by a filter byte (0 copy, 1 palette, 2 gradient); 0x90 is JPEG.
// A palette's count byte is the number of colours less one.
TEST(TightEncoding, DecodesEveryForm) {
  const std::vector<Color> four{kRed, kBlue, kGreen, Color{1, 2, 3}};
  // A fresh stream compressing the same 12 bytes gives the chunk length that the 12-byte copy case
  // expects.
  const size_t fourChunk = Deflater().Chunk(RgbBytes(four)).size();
  const std::vector<MainCase> cases = {
      {"fill", 3, 2,
       [](Deflater&) {
         return Bytes{0x80, 9, 8, 7};
       },
       std::vector<Color>(6, Color{9, 8, 7}), 4},
      {"fill of zero width reads its colour",
       0,
       5,
       [](Deflater&) {
         // 0x8F is a fill carrying reset bits; the zero-width rectangle still consumes its three
         // colour bytes.
         return Bytes{0x8F, 1, 2, 3};
       },
       {},
       4},
      {"copy of 9 bytes is sent as it is",
       3,
       1,
       [](Deflater&) { return Bytes{0x00, 255, 0, 0, 0, 0, 255, 0, 200, 0}; },
       {kRed, kBlue, kGreen},
       10},
      {"copy of 12 bytes goes through zlib", 2, 2,
       [&](Deflater& z) {
         return Concat({{0x40, 0x00}, Data(RgbBytes(four), z)});
       },
       four, int(2 + 1 + fourChunk + 12)},
      {"two colours, 10 wide: 2 bytes a row, top bit first",
       10,
       2,
       [](Deflater&) {
         // A palette of two: count byte 1, then red and blue. Indices are bits, top bit first, and
         // each row is padded to whole bytes. 10 pixels take 2 bytes: 0b10000000 makes pixel 1
         // blue and 0b01000000 makes pixel 10 blue, and 0xFF 0xFF makes the second row blue.
         return Bytes{0x40, 0x01, 1, 255, 0, 0, 0, 0, 255, 0b10000000, 0b01000000, 0xFF, 0xFF};
       },
       {kBlue, kRed,  kRed,  kRed,  kRed,  kRed,  kRed,  kRed,  kRed,  kBlue,  //
        kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue, kBlue},
       2 + 6},
      {"two colours, 17 wide: two whole bytes and one bit",
       17,
       1,
       [](Deflater&) {
         // 17 pixels take three bytes, and only the top bit of the last one counts.
         return Bytes{0x40, 0x01, 1, 255, 0, 0, 0, 0, 255, 0b10100101, 0b00111100, 0b10000000};
       },
       {kBlue, kRed, kBlue, kRed, kRed, kBlue, kRed, kBlue,  //
        kRed, kRed, kBlue, kBlue, kBlue, kBlue, kRed, kRed, kBlue},
       2 + 6},
      {"three colours, 11 index bytes sent as they are",
       11,
       1,
       [](Deflater&) {
         // With more than two colours each index is one byte; 11 of them stay under 12 and go
         // uncompressed.
         return Concat(
             {{0x40, 0x01, 2}, RgbBytes({kRed, kBlue, kGreen}), {0, 1, 2, 2, 1, 0, 0, 0, 1, 1, 2}});
       },
       {kRed, kBlue, kGreen, kGreen, kBlue, kRed, kRed, kRed, kBlue, kBlue, kGreen},
       2 + 9},
      {"three colours, 12 index bytes go through zlib",
       4,
       3,
       [](Deflater& z) {
         return Concat({{0x40, 0x01, 2},
                        RgbBytes({kRed, kBlue, kGreen}),
                        Data({0, 1, 2, 0, 1, 2, 0, 1, 2, 2, 2, 2}, z)});
       },
       {kRed, kBlue, kGreen, kRed, kBlue, kGreen, kRed, kBlue, kGreen, kGreen, kGreen, kGreen},
       -1},
      {"one colour: every index byte 0", 2, 2,
       [](Deflater&) { return Bytes{0x40, 0x01, 0, 5, 6, 7, 0, 0, 0, 0}; },
       std::vector<Color>(4, Color{5, 6, 7}), 2 + 3},
      {"palette on zero width reads the palette, no data",
       0,
       3,
       [](Deflater&) { return Bytes{0x40, 0x01, 1, 1, 1, 1, 2, 2, 2}; },
       {},
       2 + 6},
      {"gradient of one pixel is the filtered pixel",
       1,
       1,
       [](Deflater&) {
         return Bytes{0x40, 0x02, 30, 40, 50};
       },
       {Color{30, 40, 50}},
       2 + 3},
      // Bottom right: left 200, above 100, upper-left 10 predict 290, clamped
      // to 255; filtered 3 gives 2. Green predicts 40 + 30 - 10 = 60.
      {"gradient predicts from rebuilt neighbours and clamps",
       2,
       2,
       [](Deflater& z) {
         // Each channel adds the filtered byte to left + above - upper-left, clamped to 0..255,
         // and the sum wraps modulo 256. The top-right red is 90 + 10 = 100.
         return Concat({{0x40, 0x02}, Data({10, 10, 0, 90, 20, 0, 190, 30, 0, 3, 5, 0}, z)});
       },
       {Color{10, 10, 0}, Color{100, 30, 0}, Color{200, 40, 0}, Color{2, 65, 0}},
       -1},
  };
  for (const MainCase& c : cases) {
    SCOPED_TRACE(c.name);
    Deflater z;
    DecoderHarness h(c.wire(z));
    TightEncoding tight;
    auto got = h.Decode<TightEncoding>(tight, c.w, c.h);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(PixelsOf(*got, c.w, c.h), c.want);
    if (c.size >= 0) {
      EXPECT_EQ(got->Size(), c.size);
    }
    // 7 is the type the reader cases use for Tight (TightNotAnnounced).
    EXPECT_EQ(got->Type(), 7);
    EXPECT_TRUE(h.AtSentinel());
  }
}

TEST(TightEncoding, JpegBecomesTheRectanglesColours) {
  struct Case {
    const char* name;
    size_t imageW, imageH;
    uint16_t rectW, rectH;
    size_t chunk;  // how the network hands out the bytes
  };
  // A 160x120 file exceeds 16383 bytes, so its compact length takes three bytes, and 1000-byte
  // network pieces split it.
  const Case cases[] = {
      {"small image, 2-byte length", 16, 8, 16, 8, SIZE_MAX},
      {"image beyond one 16 KiB chunk, 3-byte length, network in pieces", 160, 120, 160, 120, 1000},
      {"wider image: its first pixels in row order", 8, 4, 4, 4, SIZE_MAX},
      {"narrower image: rows run on", 3, 8, 4, 5, SIZE_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = EncodeJpeg(Picture(c.imageW, c.imageH), c.imageW, c.imageH);
    DecoderHarness h(Concat({{0x90}, CompactLength(file.size()), file}), c.chunk);
    TightEncoding tight;
    auto got = h.Decode<TightEncoding>(tight, c.rectW, c.rectH);
    ASSERT_NE(got, nullptr);
    std::vector<Color> want = DecodeJpegDirect(file);
    // The rectangle takes the image's decoded pixels in order, cut to its size. An 8x4 image on a
    // 4x4 rectangle yields image rows 0 and 1; a 3x8 image on 4x5 yields the first 20 of its 24
    // pixels.
    want.resize(size_t{c.rectW} * c.rectH);
    EXPECT_EQ(PixelsOf(*got, c.rectW, c.rectH), want);
    // The tally covers the control byte, the length bytes and the JPEG data.
    EXPECT_EQ(got->Size(), int(1 + CompactLength(file.size()).size() + file.size()));
    EXPECT_TRUE(h.AtSentinel());
  }
}

TEST(TightEncoding, JpegConsumesExactlyItsLength) {
  const Bytes file = EncodeJpeg(Picture(32, 16), 32, 16);
  const std::vector<Color> whole = DecodeJpegDirect(file);

  // Bytes after the end-of-image marker are still the image's.
  Bytes padded = Concat({file, {1, 2, 3, 4, 5}});
  // The length counts the five trailing bytes, so they must be consumed along with the image.
  DecoderHarness trailing(Concat({{0x90}, CompactLength(padded.size()), padded}));
  TightEncoding tight;
  auto got = trailing.Decode<TightEncoding>(tight, 32, 16);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(PixelsOf(*got, 32, 16), whole);
  EXPECT_TRUE(trailing.AtSentinel());

  // Data that end early get an end-of-image marker; the picture is partial.
  Bytes cut(file.begin(), file.begin() + file.size() * 2 / 3);
  DecoderHarness truncated(Concat({{0x90}, CompactLength(cut.size()), cut}));
  got = truncated.Decode<TightEncoding>(tight, 32, 16);
  ASSERT_NE(got, nullptr);
  const std::vector<Color> partial = PixelsOf(*got, 32, 16);
  ASSERT_EQ(partial.size(), whole.size());
  // Only the first pixel is compared; the rest of a partial picture is not pinned down.
  EXPECT_EQ(partial[0], whole[0]);
  EXPECT_TRUE(truncated.AtSentinel());
}

// The decompressor is kept from image to image, also past a failed one.
TEST(TightEncoding, JpegDecoderOutlivesAFailedImage) {
  const Bytes file = EncodeJpeg(Picture(16, 16), 16, 16);
  TightEncoding tight;
  // Four bytes: an image start marker followed by bytes that do not continue it, read with no
  // sentinel.
  DecoderHarness bad(Bytes{0x90, 4, 0xFF, 0xD8, 0xFF, 0x00}, SIZE_MAX, "", false);
  ASSERT_FALSE(bad.Read(tight, 16, 16));
  // Two good images on the same TightEncoding must decode after the failure.
  for (int i = 0; i < 2; ++i) {
    DecoderHarness good(Concat({{0x90}, CompactLength(file.size()), file}));
    auto got = good.Decode<TightEncoding>(tight, 16, 16);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(PixelsOf(*got, 16, 16), DecodeJpegDirect(file));
  }
}

// Stream 0 is used twice: the second chunk is a few bytes that refer back to
// the window of the first, which only a persisting stream can follow.
TEST(TightEncoding, StreamKeepsItsWindowAcrossRectangles) {
  const std::vector<Color> row = Picture(64, 1);
  Deflater z;
  // A 64-pixel row is 192 bytes; compressed a second time by the same stream, it shrinks to a
  // short back-reference under 20 bytes.
  const Bytes first = Data(RgbBytes(row), z), second = Data(RgbBytes(row), z);
  ASSERT_LT(second.size(), 20u);
  // Network pieces of 7 bytes split both chunks across reads.
  DecoderHarness h(Concat({{0x00}, first, {0x00}, second}), 7);
  TightEncoding tight;
  for (int i = 0; i < 2; ++i) {
    auto got = h.Decode<TightEncoding>(tight, 64, 1);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->Colors, row);
  }
  EXPECT_TRUE(h.AtSentinel());
}

// A rectangle's data are its own: what the first leaves unread is inflated
// and dropped, and the second continues the stream after it.
TEST(TightEncoding, DataARectangleLeavesAreDropped) {
  // The first chunk inflates to 96 bytes, while an 8x2 rectangle needs 48. The second rectangle
  // expects b, so the other 48 must be inflated and discarded, not handed on.
  const std::vector<Color> a = Picture(8, 2, 1), b = Picture(8, 2, 2);
  Bytes aAndMore = RgbBytes(a);
  const Bytes more = RgbBytes(Picture(8, 2, 3));
  aAndMore.insert(aAndMore.end(), more.begin(), more.end());
  Deflater z;
  const Bytes first = Data(aAndMore, z), second = Data(RgbBytes(b), z);
  // 0x10 selects stream 1 with no filter byte.
  DecoderHarness h(Concat({{0x10}, first, {0x10}, second}));
  TightEncoding tight;
  auto gotA = h.Decode<TightEncoding>(tight, 8, 2);
  auto gotB = h.Decode<TightEncoding>(tight, 8, 2);
  ASSERT_TRUE(gotA && gotB);
  EXPECT_EQ(gotA->Colors, a);
  EXPECT_EQ(gotB->Colors, b);
  EXPECT_TRUE(h.AtSentinel());
}

// One rectangle of 4x1 pixels after another, each with nearly 4 MiB of valid
// stored deflate data of which it needs 12 bytes. Stored blocks refer to no
// earlier data, so every rectangle after the first carries the same bytes.
class UnreadTailConn : public NetConn {
 public:
  // left_ counts how many more times rest is served after first.
  UnreadTailConn(Bytes first, Bytes rest, int rectangles)
      : first_(std::move(first)), rest_(std::move(rest)), left_(rectangles - 1) {}
  Result<size_t> ReadSome(uint8_t* buf, size_t len) override {
    // When the current buffer is used up, reading switches to rest and starts again from its
    // start; after the last repetition, reads end with EOF.
    if (pos_ == current().size()) {
      if (left_ == 0) return ErrEOF();
      --left_;
      inFirst_ = false;
      pos_ = 0;
    }
    const size_t n = std::min(len, current().size() - pos_);
    std::memcpy(buf, current().data() + pos_, n);
    pos_ += n;
    return n;
  }
  Status WriteAll(const uint8_t*, size_t) override { return {}; }
  Status Close() override { return {}; }

 private:
  const Bytes& current() const { return inFirst_ ? first_ : rest_; }
  Bytes first_, rest_;
  int left_;
  bool inFirst_ = true;
  size_t pos_ = 0;
};

// ru_maxrss is the peak resident set, in KiB on Linux. It never falls, so growth is measured
// against the value taken before the loop.
long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(TightEncoding, UnreadDataDoNotPileUp) {
  constexpr int kRectangles = 250;
  const std::vector<Color> px{kRed, kBlue, kGreen, Color{1, 2, 3}};
  Bytes plain = RgbBytes(px);
  const Bytes tail = RgbBytes(Picture(1024, 1364));  // 4 MiB less 64 KiB
  plain.insert(plain.end(), tail.begin(), tail.end());
  // Level 0 makes stored blocks, so the second chunk does not depend on the first and can be
  // served again and again.
  Deflater stored(0);
  const Bytes first = Concat({{0x00}, Data(plain, stored)});
  const Bytes rest = Concat({{0x00}, Data(plain, stored)});
  ASSERT_EQ(first.size(), rest.size() + 2);  // the zlib header alone differs

  const long before = PeakResidentKiB();
  ClientConn conn(std::make_unique<MemoryConn>(Bytes{}), std::make_shared<ClientConfig>());
  conn.PixelFormat = Rgb888();
  UnreadTailConn wire(first, rest, kRectangles);
  Reader reader(wire);
  TightEncoding tight;
  Rectangle rect;
  rect.Width = 4;
  rect.Height = 1;
  // Each rectangle needs 12 of nearly 4 MiB of bytes; keeping every unread tail would hold about 1
  // GiB over 250 rectangles, far above the 64 MiB allowed.
  for (int i = 0; i < kRectangles; ++i) {
    auto got = tight.Read(conn, rect, reader);
    ASSERT_TRUE(got) << i << ": " << got.error().text;
    ASSERT_EQ(static_cast<TightEncoding&>(**got).Colors, px) << i;
  }
  const long grownMiB = (PeakResidentKiB() - before) / 1024;
  std::printf("peak resident memory grew by %ld MiB over %d rectangles\n", grownMiB, kRectangles);
  EXPECT_LT(grownMiB, 64);
}

// Reset bits gather from every control byte and each applies at its stream's
// next compressed use: 0x0F on a stream-0 rectangle resets stream 0 at once
// and leaves 1 to 3 pending through a fill and a short uncompressed rectangle.
TEST(TightEncoding, ResetBitsApplyAtTheStreamsNextCompressedUse) {
  const std::vector<Color> px = Picture(4, 4);
  const Bytes plain = RgbBytes(px);
  Deflater s0, s1, fresh0, fresh1;
  Bytes s0Chunk = s0.Chunk(plain);
  s0Chunk.insert(s0Chunk.end(), {0xDE, 0xAD});  // input that the reset must drop
  const Bytes s0Data = Concat({CompactLength(s0Chunk.size()), s0Chunk});
  // After 0x0F, fresh0's chunk begins with a new zlib header, which decodes only if stream 0 was
  // reset. The last chunk from fresh0 has no header and decodes only if stream 0 was not reset
  // again.
  const Bytes wire = Concat({
      {0x00},
      s0Data,  // stream 0, created
      {0x10},
      Data(plain, s1),  // stream 1, created
      {0x0F},
      Data(plain, fresh0),  // stream 0 reset now; 1-3 pending
      {0x80, 1, 2, 3},      // fill: nothing to reset
      {0x10, 4, 5, 6},      // stream 1, 3 bytes raw: still pending
      {0x10},
      Data(plain, fresh1),  // stream 1 reset now
      {0x00},
      Data(plain, fresh0),  // stream 0 continues, no second reset
  });
  DecoderHarness h(wire);
  TightEncoding tight;
  // Sizes follow the wire: five 4x4 rectangles of 48 bytes go through zlib, and the fill and the
  // 3-byte raw rectangle are 1x1.
  const std::pair<uint16_t, uint16_t> sizes[] = {{4, 4}, {4, 4}, {4, 4}, {1, 1},
                                                 {1, 1}, {4, 4}, {4, 4}};
  int i = 0;
  for (auto [w, hh] : sizes) {
    SCOPED_TRACE(i++);
    auto got = h.Decode<TightEncoding>(tight, w, hh);
    ASSERT_NE(got, nullptr);
    // The colours of the 1x1 rectangles are not checked.
    if (w == 4) {
      EXPECT_EQ(got->Colors, px);
    }
  }
  EXPECT_TRUE(h.AtSentinel());
}

// A reset bit on a stream's first use does not make the next use reset it.
TEST(TightEncoding, ResetOnFirstUseReadsTheHeaderOnce) {
  const Bytes plain = RgbBytes(Picture(4, 1));
  Deflater z;
  // Both chunks come from one Deflater, so only the first has a zlib header; the second decodes
  // only if the stream is not restarted before it.
  const Bytes wire = Concat({{0x22}, Data(plain, z), {0x20}, Data(plain, z)});
  DecoderHarness h(wire);
  TightEncoding tight;
  for (int i = 0; i < 2; ++i) ASSERT_NE(h.Decode<TightEncoding>(tight, 4, 1), nullptr);
  EXPECT_TRUE(h.AtSentinel());
}

struct ErrorCase {
  const char* name;
  uint16_t w, h;
  Bytes wire;
  std::string want;
  // Defaults to Rgb888, 32 bits at depth 24; the 16-bit and depth-32 cases show that these other
  // formats are refused.
  PixelFormat format = Rgb888();
  std::string failure = "";  // the network's failure after the bytes
};

TEST(TightEncoding, Errors) {
  const Bytes twelve = RgbBytes(Picture(4, 1));
  const Bytes chunk = Deflater().Chunk(twelve);
  const Bytes jpeg = EncodeJpeg(Picture(8, 8), 8, 8);
  PixelFormat rgb565{16, 16, false, true, 31, 63, 31, 11, 5, 0};
  PixelFormat depth32 = Rgb888();
  depth32.Depth = 32;
  // 0xA5 has high nibble 0xA, and both it and filter 3 appear in binary in their messages. 0x12
  // 0x34 does not name deflate; 0x78 0xBB sets the preset-dictionary bit; 0xFF starts a block of
  // the reserved type. 0x85 sets a compact length's continuation bit with nothing after it. An 8x8
  // JPEG has 64 pixels, short of the 72 that 8x9 needs.
  const std::vector<ErrorCase> cases = {
      {"width above 4096",
       4097,
       1,
       {0x80, 1, 2, 3},
       "rectangle too wide: 4097px. tight-encoded rectangles cannot be wider than 4096 pixels."},
      {"16-bit format",
       1,
       1,
       {0x80, 1, 2, 3},
       "this implementation of Tight encoding does not support this pixel format: "
       "vncclient.PixelFormat{BPP:0x10, Depth:0x10, BigEndian:false, TrueColor:true, "
       "RedMax:0x1f, GreenMax:0x3f, BlueMax:0x1f, RedShift:0xb, GreenShift:0x5, BlueShift:0x0}",
       rgb565},
      {"depth 32",
       1,
       1,
       {0x80, 1, 2, 3},
       "this implementation of Tight encoding does not support this pixel format: "
       "vncclient.PixelFormat{BPP:0x20, Depth:0x20, BigEndian:false, TrueColor:true, "
       "RedMax:0xff, GreenMax:0xff, BlueMax:0xff, RedShift:0x0, GreenShift:0x8, BlueShift:0x10}",
       depth32},
      {"control byte 0xA5", 1, 1, {0xA5}, "invalid compression control byte: 10100101"},
      {"filter 3", 1, 1, {0x40, 0x03}, "invalid filter-id byte: 11"},
      {"index beyond the palette",
       2,
       1,
       {0x40, 0x01, 2, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 3},
       "invalid index 3 in palette of size 3"},
      {"not a zlib header", 4, 1, Concat({{0x00, 2, 0x12, 0x34}}), "zlib: invalid header"},
      {"preset dictionary", 4, 1, Concat({{0x00, 6, 0x78, 0xBB, 0x12, 0x34, 0x56, 0x78}}),
       "zlib: invalid dictionary"},
      {"bad block type", 4, 1, Concat({{0x00, 3, 0x78, 0x9C, 0xFF}}),
       "flate: corrupt input before offset 1"},
      {"stream input used up", 4, 1,
       Concat({{0x00},
               CompactLength(chunk.size() / 2),
               Bytes(chunk.begin(), chunk.begin() + chunk.size() / 2)}),
       "unexpected EOF"},
      {"compact length cut short", 4, 1, {0x00, 0x85}, "EOF"},
      {"short raw data cut short", 3, 1, {0x00, 1, 2, 3, 4}, "EOF"},
      {"fill colour cut short", 3, 1, {0x80, 1}, "EOF"},
      {"palette cut short", 3, 1, {0x40, 0x01, 1, 1, 2, 3, 4}, "EOF"},
      {"JPEG of no bytes", 8, 8, {0x90, 0x00}, "could not decode jpeg: JPEG error: input is empty"},
      {"JPEG that is not one",
       8,
       8,
       {0x90, 4, 'a', 'b', 'c', 'd'},
       "could not decode jpeg: JPEG error: Not a JPEG file: starts with 0x61 0x62"},
      {"JPEG smaller than the rectangle", 8, 9, Concat({{0x90}, CompactLength(jpeg.size()), jpeg}),
       "EOF"},
      {"network fails inside JPEG data", 8, 8,
       Concat({{0x90}, CompactLength(jpeg.size()), Bytes(jpeg.begin(), jpeg.begin() + 100)}),
       "jpeg decoding returned nil (usually a result of the network being closed)", Rgb888(),
       "connection reset by peer"},
      {"network fails inside zlib input", 4, 1,
       Concat({{0x00}, CompactLength(chunk.size()), Bytes(chunk.begin(), chunk.begin() + 2)}),
       "connection reset by peer", Rgb888(), "connection reset by peer"},
  };
  // Each case gets a fresh TightEncoding, so no stream state carries over from one case to the
  // next.
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    DecoderHarness h(c.wire, SIZE_MAX, c.failure, /*sentinel=*/false);
    h.conn.PixelFormat = c.format;
    TightEncoding tight;
    auto got = h.Read(tight, c.w, c.h);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, c.want);
  }
}

// Width and pixel format are refused before anything is read.
TEST(TightEncoding, RefusalsReadNothing) {
  DecoderHarness wide(Bytes{});
  TightEncoding tight;
  // 4097 is refused with nothing read, while 4096 below is accepted.
  EXPECT_FALSE(wide.Read(tight, 4097, 1));
  EXPECT_TRUE(wide.AtSentinel());
  DecoderHarness format(Bytes{});
  // A 16-bit format is refused before the control byte is read.
  format.conn.PixelFormat.BPP = 16;
  EXPECT_FALSE(format.Read(tight, 1, 1));
  EXPECT_TRUE(format.AtSentinel());
  DecoderHarness widest(Bytes{0x80, 1, 2, 3});
  auto got = widest.Decode<TightEncoding>(tight, 4096, 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(PixelsOf(*got, 4096, 1).size(), 4096u);
}

}  // namespace
}  // namespace vncclient::test
