#include "vncclient/zrle_encoding.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "vncclient/canvas_rows.h"
#include "vncclient/client.h"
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

Color cpixel(const uint8_t* c) { return Color{c[0], c[1], c[2]}; }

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

// One tile: tw x th pixels of the canvas from dst on, rows stride pixels
// apart. The walk that only checks has no canvas and writes nothing.
struct Tile {
  const Canvas32* canvas;
  uint32_t* dst;
  size_t stride, tw, th;

  bool paints() const { return canvas != nullptr; }
  uint32_t* row(size_t i) const { return dst + i * stride; }
  // A tile's pixels in row order, as runs leave them, into its rows.
  void copyRows(const uint32_t* src) const {
    for (size_t i = 0; i < th; ++i) std::memcpy(row(i), src + i * tw, tw * sizeof(uint32_t));
  }
};

using TileScratch = std::array<uint32_t, kTileSize * kTileSize>;

Status rawTile(QuickBuf& qb, const Tile& t) {
  const uint8_t* px = qb.Next(t.tw * t.th * 3);
  if (px == nullptr) return eof("failed to read raw colors");
  if (!t.paints()) return {};
  for (size_t i = 0; i < t.th; ++i, px += 3 * t.tw) PaintColors(*t.canvas, t.row(i), px, t.tw);
  return {};
}

void solidTile(const Tile& t, Color c) {
  if (!t.paints()) return;
  const uint32_t v = t.canvas->Map(c);
  for (size_t i = 0; i < t.th; ++i) PaintRun(t.row(i), t.tw, v);
}

// Indices of 1, 2 or 4 bits cannot point past a palette of 2, 4 or 16.
bool indicesFit(unsigned bits, unsigned p) { return p == (1u << bits); }

Status packedTile(QuickBuf& qb, const Tile& t, const uint32_t* mapped, unsigned p) {
  const unsigned bits = p == 2 ? 1 : p <= 4 ? 2 : p <= 16 ? 4 : 8;
  const unsigned mask = (1u << bits) - 1;
  const size_t rowBytes = (t.tw * bits + 7) / 8;
  const bool check = !indicesFit(bits, p);
  for (size_t i = 0; i < t.th; ++i) {
    const uint8_t* row = qb.Next(rowBytes);
    if (row == nullptr) return eof("failed to read nbits byte");
    if (!check && !t.paints()) continue;
    uint32_t* out = t.paints() ? t.row(i) : nullptr;
    for (size_t x = 0; x < t.tw; ++x) {
      const size_t bit = x * bits;
      const unsigned index = (row[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
      if (check && index >= p) return badIndex(index, p);
      if (out) out[x] = mapped[index];
    }
  }
  return {};
}

Status plainRuns(QuickBuf& qb, const Tile& t, uint32_t* px) {
  const size_t n = t.tw * t.th;
  for (size_t i = 0; i < n;) {
    const uint8_t* c = qb.Next(3);
    if (c == nullptr) return eof("failed to read rle color");
    size_t length;
    if (!readRunLength(qb, length)) return eof("failed to read rle byte");
    const size_t run = std::min(length, n - i);  // a run past the tile ends it
    if (t.paints()) PaintRun(px + i, run, t.canvas->Map(cpixel(c)));
    i += run;
  }
  return {};
}

Status paletteRuns(QuickBuf& qb, const Tile& t, uint32_t* px, const uint32_t* mapped, unsigned p) {
  const size_t n = t.tw * t.th;
  for (size_t i = 0; i < n;) {
    uint8_t b;
    if (!qb.ReadByte(b)) return eof("failed to read palette index");
    const unsigned index = b & 0x7F;
    if (index >= p) return badIndex(index, p);
    size_t length = 1;
    if ((b & 0x80) && !readRunLength(qb, length)) return eof("failed to read byte");
    const size_t run = std::min(length, n - i);
    if (t.paints()) PaintRun(px + i, run, mapped[index]);
    i += run;
  }
  return {};
}

Status parseTile(QuickBuf& qb, const Tile& t, TileScratch& scratch) {
  uint8_t sub;
  if (!qb.ReadByte(sub)) return eof("failed to read subencoding");
  const bool runs = sub & 0x80;
  const unsigned p = sub & 0x7F;
  const uint8_t* entries = qb.Next(p * 3);
  if (entries == nullptr) {
    return eof(std::string("failed to read palette: runLengthEncoded:") +
               (runs ? "true" : "false") + " paletteSize:" + std::to_string(p));
  }
  std::array<uint32_t, 128> mapped;
  if (t.paints()) {
    for (unsigned i = 0; i < p; ++i) mapped[i] = t.canvas->Map(cpixel(entries + 3 * i));
  }

  if (!runs) {
    if (p == 0) return rawTile(qb, t);
    if (p == 1) {
      solidTile(t, cpixel(entries));
      return {};
    }
    return packedTile(qb, t, mapped.data(), p);
  }
  if (p == 1) return Err("Unhandled case: runLengthEncoded=true paletteSize=1");
  Status st = p == 0 ? plainRuns(qb, t, scratch.data())
                     : paletteRuns(qb, t, scratch.data(), mapped.data(), p);
  if (!st) return st;
  if (t.paints()) t.copyRows(scratch.data());
  return {};
}

// Tiles run left to right along a row of tiles, the rows top to bottom; the
// last ones of a row or column may be narrower or lower. Without a canvas
// the walk only checks.
Status walkTiles(QuickBuf& qb, const Rectangle& rect, const Canvas32* canvas) {
  TileScratch scratch;
  const size_t width = rect.Width, height = rect.Height;
  const size_t stride = canvas ? canvas->Pitch / sizeof(uint32_t) : 0;
  for (size_t y = 0; y < height; y += kTileSize) {
    const size_t th = std::min(kTileSize, height - y);
    for (size_t x = 0; x < width; x += kTileSize) {
      uint32_t* dst = canvas ? canvas->Row(rect.Y + y, rect.X + x) : nullptr;
      const Tile t{canvas, dst, stride, std::min(kTileSize, width - x), th};
      if (Status st = parseTile(qb, t, scratch); !st) return st;
    }
  }
  return {};
}

}  // namespace

Status ZrleTiles::PaintInto(const Rectangle& rect, const Canvas32& canvas) const {
  QuickBuf qb{Inflated.data(), Inflated.size()};
  return walkTiles(qb, rect, &canvas);
}

Result<std::unique_ptr<Encoding>> ZRLEEncoding::Read(ClientConn& conn, const Rectangle& rect,
                                                     Reader& r) {
  Result<uint32_t> field = r.ReadU32();
  if (!field) return field.error();
  const uint32_t length = *field;
  if (length > kMaxLength) return Err(TooLongText("ZRLE data", length, kMaxLength));
  auto compressed = std::make_unique_for_overwrite<uint8_t[]>(length);
  if (Status st = r.ReadFull(compressed.get(), length); !st) return st.error();

  Result<std::span<const uint8_t>> inflated =
      conn.inflator.Inflate(compressed.get(), length, inflatedLimit(rect.Width, rect.Height));
  if (!inflated) return Wrap("could not inflate", inflated.error());
  if (conn.PixelFormat.BPP < 24) {
    return Err("unsupported bitsPerPixel: " + std::to_string(conn.PixelFormat.BPP));
  }

  QuickBuf qb{inflated->data(), inflated->size()};
  if (Status st = walkTiles(qb, rect, nullptr); !st) {
    return Wrap("could not parse ZRLEEncoding colors", st.error());
  }
  if (qb.Len() > 0) {
    return Err("BUG: buffer still had " + std::to_string(qb.Len()) + " unread bytes");
  }
  auto result = std::make_unique<ZRLEEncoding>();
  result->Tiles.Inflated.assign(inflated->begin(), inflated->end());
  result->size = static_cast<int32_t>(length);
  return std::unique_ptr<Encoding>(std::move(result));
}

}  // namespace vncclient
