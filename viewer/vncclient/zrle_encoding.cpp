#include "vncclient/zrle_encoding.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "vncclient/client.h"
#include "vncclient/color_rows.h"
#include "vncclient/protocol_limits.h"
#include "vncclient/quickbuf.h"

namespace vncclient {

namespace {

constexpr size_t kTileSize = 64;
// Far above what the largest rectangle (5120 x 2880) needs at 4 bytes a pixel;
// a negative length reads as a larger one.
constexpr uint32_t kMaxLength = 64 << 20;

// The most inflated bytes a rectangle can use: a subencoding byte and a full
// palette per tile, and a one-pixel run (a CPIXEL and a length byte) per
// pixel, with 4 KiB to spare.
size_t inflatedLimit(size_t width, size_t height) {
  const size_t tiles =
      ((width + kTileSize - 1) / kTileSize) * ((height + kTileSize - 1) / kTileSize);
  return tiles * (1 + 127 * 3) + width * height * 4 + 4096;
}

Error eof(const std::string& what) { return Wrap(what, ErrEOF()); }

Error badIndex(unsigned index, unsigned paletteSize) {
  return Err("invalid index " + std::to_string(index) + " in palette of size " +
             std::to_string(paletteSize));
}

// Sets n pixels to c, copying the already-filled stretch onto the next one.
void fillColor(Color* dst, size_t n, Color c) {
  if (n == 0) return;
  dst[0] = c;
  for (size_t done = 1; done < n;) {
    const size_t k = std::min(done, n - done);
    std::memcpy(dst + done, dst, k * sizeof(Color));
    done += k;
  }
}

// Sets n pixels to c one by one; plain runs are mostly short.
void fillColor2(Color* dst, size_t n, Color c) {
  for (size_t i = 0; i < n; ++i) dst[i] = c;
}

// A run length: 1 plus its bytes, each 255 announcing one more.
bool readRunLength(QuickBuf& qb, size_t& length) {
  length = 1;
  uint8_t b;
  do {
    if (!qb.ReadByte(b)) return false;
    length += b;
  } while (b == 255);
  return true;
}

// One tile: tw x th pixels whose top-left pixel is at dst, rows stride apart.
struct Tile {
  Color* dst;
  size_t stride, tw, th;

  void copyRows(const Color* src) const {
    for (size_t i = 0; i < th; ++i) std::memcpy(dst + i * stride, src + i * tw, tw * sizeof(Color));
  }
};

Status rawTile(QuickBuf& qb, const Tile& t) {
  const uint8_t* px = qb.Next(t.tw * t.th * 3);
  if (px == nullptr) return eof("failed to read raw colors");
  t.copyRows(reinterpret_cast<const Color*>(px));
  return {};
}

void solidTile(const Tile& t, Color c) {
  fillColor(t.dst, t.tw, c);
  for (size_t i = 1; i < t.th; ++i) std::memcpy(t.dst + i * t.stride, t.dst, t.tw * sizeof(Color));
}

Status packedTile(QuickBuf& qb, const Tile& t, const Color* palette, unsigned p) {
  const unsigned bits = p == 2 ? 1 : p <= 4 ? 2 : p <= 16 ? 4 : 8;
  const unsigned mask = (1u << bits) - 1;
  const size_t rowBytes = (t.tw * bits + 7) / 8;
  for (size_t i = 0; i < t.th; ++i) {
    const uint8_t* row = qb.Next(rowBytes);
    if (row == nullptr) return eof("failed to read nbits byte");
    Color* out = t.dst + i * t.stride;
    for (size_t x = 0; x < t.tw; ++x) {
      const size_t bit = x * bits;
      const unsigned index = (row[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
      if (index >= p) return badIndex(index, p);
      out[x] = palette[index];
    }
  }
  return {};
}

Status plainRuns(QuickBuf& qb, Color* px, size_t n) {
  for (size_t i = 0; i < n;) {
    const uint8_t* c = qb.Next(3);
    if (c == nullptr) return eof("failed to read rle color");
    size_t length;
    if (!readRunLength(qb, length)) return eof("failed to read rle byte");
    const size_t run = std::min(length, n - i);  // a run past the tile ends it
    fillColor2(px + i, run, Color{c[0], c[1], c[2]});
    i += run;
  }
  return {};
}

Status paletteRuns(QuickBuf& qb, Color* px, size_t n, const Color* palette, unsigned p) {
  for (size_t i = 0; i < n;) {
    uint8_t b;
    if (!qb.ReadByte(b)) return eof("failed to read palette index");
    const unsigned index = b & 0x7F;
    if (index >= p) return badIndex(index, p);
    size_t length = 1;
    if ((b & 0x80) && !readRunLength(qb, length)) return eof("failed to read byte");
    const size_t run = std::min(length, n - i);
    fillColor(px + i, run, palette[index]);
    i += run;
  }
  return {};
}

Status parseTile(QuickBuf& qb, const Tile& t, Color* scratch) {
  uint8_t sub;
  if (!qb.ReadByte(sub)) return eof("failed to read subencoding");
  const bool runs = sub & 0x80;
  const unsigned p = sub & 0x7F;
  const uint8_t* entries = qb.Next(p * 3);
  if (entries == nullptr) {
    return eof(std::string("failed to read palette: runLengthEncoded:") +
               (runs ? "true" : "false") + " paletteSize:" + std::to_string(p));
  }
  const auto* palette = reinterpret_cast<const Color*>(entries);

  if (!runs) {
    if (p == 0) return rawTile(qb, t);
    if (p == 1) {
      solidTile(t, palette[0]);
      return {};
    }
    return packedTile(qb, t, palette, p);
  }
  if (p == 1) return Err("Unhandled case: runLengthEncoded=true paletteSize=1");
  const size_t n = t.tw * t.th;
  Status st = p == 0 ? plainRuns(qb, scratch, n) : paletteRuns(qb, scratch, n, palette, p);
  if (!st) return st;
  t.copyRows(scratch);
  return {};
}

// Tiles run left to right along a row of tiles, the rows top to bottom; the
// last ones of a row or column may be narrower or lower. Each row of tiles is
// decoded into the band, then appended to the colours.
Status parse(QuickBuf& qb, size_t width, size_t height, Color* band, std::vector<Color>& colors) {
  ColorScratch<kTileSize * kTileSize> scratch;
  colors.reserve(width * height);
  for (size_t y = 0; y < height; y += kTileSize) {
    const size_t th = std::min(kTileSize, height - y);
    for (size_t x = 0; x < width; x += kTileSize) {
      const Tile t{band + x, width, std::min(kTileSize, width - x), th};
      if (Status st = parseTile(qb, t, scratch.data()); !st) return st;
    }
    AppendColors(colors, band, th * width);
  }
  return {};
}

}  // namespace

Result<std::unique_ptr<Encoding>> ZRLEEncoding::Read(ClientConn& conn, const Rectangle& rect,
                                                     Reader& r) {
  Result<uint32_t> field = r.ReadU32();
  if (!field) return field.error();
  const uint32_t length = *field;
  if (length > kMaxLength) return Err(TooLongText("ZRLE data", length, kMaxLength));
  auto compressed = std::make_unique_for_overwrite<uint8_t[]>(length);
  if (Status st = r.ReadFull(compressed.get(), length); !st) return st.error();

  const size_t width = rect.Width, height = rect.Height;
  Result<std::span<const uint8_t>> inflated =
      conn.inflator.Inflate(compressed.get(), length, inflatedLimit(width, height));
  if (!inflated) return Wrap("could not inflate", inflated.error());
  if (conn.PixelFormat.BPP < 24) {
    return Err("unsupported bitsPerPixel: " + std::to_string(conn.PixelFormat.BPP));
  }

  const size_t bandPixels = width * std::min(height, kTileSize);
  if (bandCapacity_ < bandPixels) {
    band_ = std::make_unique_for_overwrite<uint8_t[]>(bandPixels * sizeof(Color));
    bandCapacity_ = bandPixels;
  }
  auto result = std::make_unique<ZRLEEncoding>();
  QuickBuf qb{inflated->data(), inflated->size()};
  if (Status st = parse(qb, width, height, reinterpret_cast<Color*>(band_.get()), result->Colors);
      !st) {
    return Wrap("could not parse ZRLEEncoding colors", st.error());
  }
  if (qb.Len() > 0) {
    return Err("BUG: buffer still had " + std::to_string(qb.Len()) + " unread bytes");
  }
  result->size = static_cast<int32_t>(length);
  return std::unique_ptr<Encoding>(std::move(result));
}

}  // namespace vncclient
