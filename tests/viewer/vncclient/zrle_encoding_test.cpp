// ZRLE rectangles: tiles written byte by byte and compressed with zlib, all
// rectangles of a connection continuing one stream.
#include "vncclient/zrle_encoding.h"

#include <gtest/gtest.h>

#include "decoder_support.h"
#include "vncclient/inflator.h"

namespace vncclient::test {
namespace {

const Color kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 200, 0};

// Builds one rectangle as it goes on the wire: a 32-bit length, then the chunk that z compresses
// from the tiles. Calling it twice with the same z continues one deflate stream, as a connection
// does.
Bytes Rect(Deflater& z, const Bytes& tiles) {
  const Bytes chunk = z.Chunk(tiles);
  return Wire().U32(static_cast<uint32_t>(chunk.size())).Raw(chunk);
}

// Concatenates the parts in order, so a case can be written as its subencoding byte, then its
// palette, then its indices.
Bytes Tiles(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Raw tiles of a picture, in the order the decoder walks them.
Bytes RawTiles(const std::vector<Color>& px, size_t w, size_t h) {
  Bytes out;
  // Steps by 64 in both directions and clips at the edges. For w = 130 the tile columns start at
  // 0, 64 and 128, so they are 64, 64 and 2 pixels wide.
  for (size_t ty = 0; ty < h; ty += 64) {
    for (size_t tx = 0; tx < w; tx += 64) {
      // Subencoding 0 starts each tile, followed by every pixel's three colour bytes, row by row
      // within the tile.
      out.push_back(0);
      for (size_t y = ty; y < std::min(h, ty + 64); ++y) {
        for (size_t x = tx; x < std::min(w, tx + 64); ++x) {
          out.insert(out.end(), {px[y * w + x].R, px[y * w + x].G, px[y * w + x].B});
        }
      }
    }
  }
  return out;
}

// Expands (count, colour) pairs in order. For example, {{1, kRed}, {2, kBlue}} gives red, blue,
// blue.
std::vector<Color> Repeat(std::initializer_list<std::pair<size_t, Color>> runs) {
  std::vector<Color> out;
  for (auto [n, c] : runs) out.insert(out.end(), n, c);
  return out;
}

// The tile bytes are uncompressed; want holds the w*h expected pixels, row by row.
struct TileCase {
  const char* name;
  uint16_t w, h;
  Bytes tiles;
  std::vector<Color> want;
};

TEST(ZRLEEncoding, DecodesEverySubencoding) {
  const Bytes rgb = RgbBytes({kRed, kBlue, kGreen});
  // Worked numbers for the packed cases. At 1 bit and 9 wide, row 0 is 0b01000000 0b10000000,
  // giving indices 0,1,0,0,0,0,0,0 and then 1. At 4 bits, 0x42 0x10 gives indices 4, 2 and 1. A
  // plain run is 128, a colour, then its length bytes plus one, so 255,0 gives 256 pixels. For
  // 131, the byte 0x82 is palette index 2 with a run of 255+255+10+1 = 521, and 0x81,77 is index 1
  // with a run of 78, so 521+1+78 = 600 = 30*20.
  const std::vector<TileCase> cases = {
      {"raw",
       2,
       2,
       Tiles({{0}, RgbBytes({kRed, kBlue, kGreen, kRed})}),
       {kRed, kBlue, kGreen, kRed}},
      {"solid", 3, 2, {1, 0, 0, 255}, Repeat({{6, kBlue}})},
      {"two colours, 1 bit, 9 wide: 2 bytes a row", 9, 2,
       Tiles({{2}, RgbBytes({kRed, kBlue}), {0b01000000, 0b10000000, 0xFF, 0x00}}),
       Repeat({{1, kRed}, {1, kBlue}, {6, kRed}, {1, kBlue}, {8, kBlue}, {1, kRed}})},
      {"three colours, 2 bits, 5 wide: 2 bytes a row",
       5,
       1,
       Tiles({{3}, rgb, {0b00011000, 0b01000000}}),
       {kRed, kBlue, kGreen, kRed, kBlue}},
      {"five colours, 4 bits",
       3,
       1,
       Tiles({{5}, rgb, RgbBytes({Color{4, 4, 4}, Color{5, 5, 5}}), {0x42, 0x10}}),
       {Color{5, 5, 5}, kGreen, kBlue}},
      {"seventeen colours, a byte an index",
       2,
       1,
       Tiles({{17}, Bytes(16 * 3, 9), RgbBytes({kGreen}), {16, 0}}),
       {kGreen, Color{9, 9, 9}}},
      {"plain run of 255, 0: 256 pixels",
       16,
       16,
       {128, 0, 200, 0, 255, 0},
       Repeat({{256, kGreen}})},
      {"plain runs, the last one past the tile's end",
       3,
       1,
       {128, 255, 0, 0, 0, 0, 0, 255, 7},
       {kRed, kBlue, kBlue}},
      {"palette runs: a run of 3, then single pixels",
       5,
       1,
       Tiles({{130}, RgbBytes({kRed, kBlue}), {0x81, 2, 0, 1}}),
       {kBlue, kBlue, kBlue, kRed, kBlue}},
      {"palette run of 255, 255, 10: 521 pixels", 30, 20,
       Tiles({{131}, rgb, {0x82, 255, 255, 10, 0, 0x81, 77}}),
       Repeat({{521, kGreen}, {1, kRed}, {78, kBlue}})},
      {"65 wide: tiles of 64 and 1", 65, 1, Tiles({{1, 255, 0, 0}, {1, 0, 0, 255}}),
       Repeat({{64, kRed}, {1, kBlue}})},
      {"130 wide: tiles of 64, 64 and 2", 130, 1,
       Tiles({{1, 255, 0, 0}, {1, 0, 0, 255}, {1, 0, 200, 0}}),
       Repeat({{64, kRed}, {64, kBlue}, {2, kGreen}})},
      {"zero size: no tiles", 0, 0, {}, {}},
  };
  for (const TileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Deflater and ZRLEEncoding per case, so each case's chunk begins its own stream.
    Deflater z;
    const Bytes wire = Rect(z, c.tiles);
    DecoderHarness h(wire);
    ZRLEEncoding zrle;
    auto got = h.Decode<ZRLEEncoding>(zrle, c.w, c.h);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(PixelsOf(*got, c.w, c.h), c.want);
    // Size counts the rectangle's bytes after the 4-byte length prefix.
    EXPECT_EQ(got->Size(), int(wire.size() - 4));
    // 16 is the RFB encoding number of ZRLE.
    EXPECT_EQ(got->Type(), 16);
    EXPECT_TRUE(h.AtSentinel());
  }
}

// Tiles run left to right and top to bottom, narrower and lower at the
// right and bottom edges, and each lands at its place in the rectangle.
TEST(ZRLEEncoding, PlacesTilesAtTheEdges) {
  // The sizes cover three layouts. 130x70 gives columns of 64, 64 and 2 and rows of 64 and 6;
  // 64x65 gives one column with rows of 64 and 1; 1x129 gives rows of 64, 64 and 1.
  for (auto [w, h] : {std::pair<uint16_t, uint16_t>{130, 70}, {64, 65}, {1, 129}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::vector<Color> px = Picture(w, h);
    Deflater z;
    DecoderHarness harness(Rect(z, RawTiles(px, w, h)));
    ZRLEEncoding zrle;
    auto got = harness.Decode<ZRLEEncoding>(zrle, w, h);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(PixelsOf(*got, w, h), px);
  }
}

// The second rectangle's chunk refers back into the first's window, and the
// connection's one stream follows it, also when the network splits the bytes.
TEST(ZRLEEncoding, RectanglesContinueOneStream) {
  const std::vector<Color> px = Picture(40, 30);
  Deflater z;
  const Bytes first = Rect(z, RawTiles(px, 40, 30)), second = Rect(z, RawTiles(px, 40, 30));
  // The second chunk repeats the same tiles, so being under a twentieth of the first's size shows
  // it mostly refers back into the first's window.
  ASSERT_LT(second.size() * 20, first.size());
  Bytes wire = first;
  wire.insert(wire.end(), second.begin(), second.end());
  DecoderHarness h(wire, 100);
  ZRLEEncoding zrle;
  // One ZRLEEncoding decodes both rectangles, so it is what carries the inflate state from one to
  // the next.
  for (int i = 0; i < 2; ++i) {
    auto got = h.Decode<ZRLEEncoding>(zrle, 40, 30);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(PixelsOf(*got, 40, 30), px);
  }
  EXPECT_TRUE(h.AtSentinel());
}

// A 16-bit format is refused only after the chunk went through the stream:
// the next rectangle continues it.
TEST(ZRLEEncoding, RefusedFormatStillInflatesTheChunk) {
  Deflater z;
  // Each tile is the solid colour {1,2,3}; both rectangles go through the same z, so the second
  // depends on the first.
  Bytes wire = Rect(z, {1, 1, 2, 3});
  const Bytes next = Rect(z, {1, 1, 2, 3});
  wire.insert(wire.end(), next.begin(), next.end());
  DecoderHarness h(wire);
  h.conn.PixelFormat = PixelFormat{16, 16, false, true, 31, 63, 31, 11, 5, 0};
  ZRLEEncoding zrle;
  auto refused = h.Read(zrle, 1, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "unsupported bitsPerPixel: 16");
  h.conn.PixelFormat = Rgb888();
  // Decoding under the restored format succeeds only if the refused read had already fed its chunk
  // into the stream.
  auto got = h.Decode<ZRLEEncoding>(zrle, 1, 1);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(PixelsOf(*got, 1, 1), (std::vector<Color>{Color{1, 2, 3}}));
}

struct ErrorCase {
  const char* name;
  uint16_t w, h;
  Bytes wire;  // a whole rectangle: length and zlib data
  std::string want;
};

// A fresh Deflater each time, so every error case has a complete stream of its own.
Bytes Compressed(const Bytes& tiles) {
  Deflater z;
  return Rect(z, tiles);
}

TEST(ZRLEEncoding, Errors) {
  const std::string parse = "could not parse ZRLEEncoding colors: ";
  const Bytes pal2 = RgbBytes({kRed, kBlue});
  // Some worked cases. 133 is the run flag 128 plus palette size 5, which needs 15 bytes but gets
  // 3. 0b00110000 at 2 bits reads indices 0 and 3 in a palette of 3. 0x85 is a run of index 5 in a
  // palette of 2. 0x4000001 is one more than the 67108864 bound, and S32(-1) read unsigned is
  // 4294967295. U16 supplies only two of the length's four bytes.
  const std::vector<ErrorCase> cases = {
      {"no subencoding", 1, 1, Compressed({}), parse + "failed to read subencoding: EOF"},
      {"palette cut short", 1, 1, Compressed({5, 1, 2, 3}),
       parse + "failed to read palette: runLengthEncoded:false paletteSize:5: EOF"},
      {"run palette cut short", 1, 1, Compressed({133, 1, 2, 3}),
       parse + "failed to read palette: runLengthEncoded:true paletteSize:5: EOF"},
      {"raw colours cut short", 1, 1, Compressed({0, 1, 2}),
       parse + "failed to read raw colors: EOF"},
      {"packed indices missing", 2, 2, Compressed(Tiles({{2}, pal2, {0}})),
       parse + "failed to read nbits byte: EOF"},
      {"plain run colour cut short", 1, 1, Compressed({128, 1, 2}),
       parse + "failed to read rle color: EOF"},
      {"plain run length missing", 1, 1, Compressed({128, 1, 2, 3}),
       parse + "failed to read rle byte: EOF"},
      {"plain run length ends inside 255s", 1, 1, Compressed({128, 1, 2, 3, 255}),
       parse + "failed to read rle byte: EOF"},
      {"palette run index missing", 1, 1, Compressed(Tiles({{130}, pal2})),
       parse + "failed to read palette index: EOF"},
      {"palette run length missing", 1, 1, Compressed(Tiles({{130}, pal2, {0x81}})),
       parse + "failed to read byte: EOF"},
      {"subencoding 129", 1, 1, Compressed({129, 1, 2, 3}),
       parse + "Unhandled case: runLengthEncoded=true paletteSize=1"},
      {"packed index beyond the palette", 2, 1,
       Compressed(Tiles({{3}, pal2, RgbBytes({kGreen}), {0b00110000}})),
       parse + "invalid index 3 in palette of size 3"},
      {"palette run index beyond the palette", 2, 1, Compressed(Tiles({{130}, pal2, {0x85, 0}})),
       parse + "invalid index 5 in palette of size 2"},
      {"bytes left after the last tile", 2, 2, Compressed({1, 1, 2, 3, 9, 9}),
       "BUG: buffer still had 2 unread bytes"},
      {"not a zlib header", 1, 1, Wire().U32(3).Raw({0x78, 0x9D, 0}),
       "could not inflate: zlib: invalid header"},
      {"preset dictionary", 1, 1, Wire().U32(6).Raw({0x78, 0xBB, 0, 0, 0, 2}),
       "could not inflate: zlib: invalid dictionary"},
      {"bad block type", 1, 1, Wire().U32(3).Raw({0x78, 0x9C, 0xFF}),
       "could not inflate: flate: corrupt input before offset 1"},
      {"a bomb: more than a 1x1 rectangle can use", 1, 1, Compressed(Bytes(100000, 0)),
       "could not inflate: inflated data exceed 4482 bytes"},
      {"length beyond the bound", 1, 1, Wire().U32(0x4000001),
       "ZRLE data too long (67108865 bytes, at most 67108864)"},
      {"negative length", 1, 1, Wire().S32(-1),
       "ZRLE data too long (4294967295 bytes, at most 67108864)"},
      {"data cut short", 1, 1, Wire().U32(10).Raw({0x78}), "unexpected EOF"},
      {"length cut short", 1, 1, Wire().U16(0), "unexpected EOF"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    DecoderHarness h(c.wire, SIZE_MAX, "", /*sentinel=*/false);
    ZRLEEncoding zrle;
    auto got = h.Read(zrle, c.w, c.h);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, c.want);
  }
}

// The inflater on its own: a chunk's end is never an error, a header may be
// split between chunks, and the offset of corrupt data counts every deflate
// byte since the stream began.
TEST(Inflator, ContinuesAcrossChunks) {
  Deflater z;
  const Bytes data = RgbBytes(Picture(50, 50));
  const Bytes chunk = z.Chunk(data);
  Inflator inflator;
  Bytes out;
  // Four pieces, [0,1), [1,2), [2,40) and [40,end), so the two zlib header bytes arrive one per
  // call.
  for (size_t cut : {size_t{1}, size_t{2}, size_t{40}, chunk.size()}) {
    const size_t from = cut == 1 ? 0 : cut == 2 ? 1 : cut == 40 ? 2 : 40;
    // Caps a single call's output at 1 << 20 bytes, more than this picture's data.
    auto got = inflator.Inflate(chunk.data() + from, cut - from, 1 << 20);
    ASSERT_TRUE(got) << got.error().text;
    out.insert(out.end(), got->begin(), got->end());
  }
  EXPECT_EQ(out, data);

  const Bytes corrupt = {0xFF};
  auto bad = inflator.Inflate(corrupt.data(), corrupt.size(), 1 << 20);
  ASSERT_FALSE(bad);
  // The expected offset leaves out the 2 header bytes and counts the corrupt byte, so it is the
  // chunk's deflate bytes plus one.
  EXPECT_EQ(bad.error().text,
            "flate: corrupt input before offset " + std::to_string(chunk.size() - 2 + 1));
}

TEST(Inflator, AcceptsTheEmptyDictionary) {
  // A header that names a preset dictionary whose Adler-32 is that of no
  // bytes at all, then a stored block of "hi".
  const Bytes chunk = {0x78, 0xBB, 0, 0, 0, 1, 0x00, 2, 0, 0xFD, 0xFF, 'h', 'i'};
  Inflator inflator;
  auto got = inflator.Inflate(chunk.data(), chunk.size(), 100);
  ASSERT_TRUE(got) << got.error().text;
  EXPECT_EQ(Bytes(got->begin(), got->end()), (Bytes{'h', 'i'}));
}

}  // namespace
}  // namespace vncclient::test
