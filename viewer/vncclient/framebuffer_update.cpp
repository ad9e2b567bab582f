// A framebuffer update: its rectangles, each decoded by the decoder that the
// connection announced for its encoding number.
#include <algorithm>
#include <utility>

#include "vncclient/client.h"
#include "vncclient/raw_encoding.h"
#include "vncclient/server_messages.h"

namespace vncclient {
namespace {

constexpr uint16_t kMaxRectangles = 1000;
constexpr uint16_t kUntilLastRect = 65535;
constexpr uint16_t kMaxX = 5120, kMaxY = 2880;
// The pixels that one update may decode, four times the largest desktop: each
// rectangle is bounded, but a thousand of them (or a claimed size with no data
// behind it) must not make the viewer allocate without end.
constexpr uint64_t kMaxUpdatePixels = 4ull * kMaxX * kMaxY;

// The decoders of one update by encoding number; a handful of entries, so a
// flat list beats a map. It keeps the announced decoders alive meanwhile.
class DecoderTable {
 public:
  explicit DecoderTable(std::vector<std::shared_ptr<Encoding>> announced)
      : announced_(std::move(announced)) {
    for (const auto& e : announced_) Set(e->Type(), e.get());
  }
  void Set(int32_t type, Encoding* e) {
    for (auto& [t, dec] : entries_) {
      if (t == type) {
        dec = e;
        return;
      }
    }
    entries_.emplace_back(type, e);
  }
  Encoding* Find(int32_t type) const {
    for (const auto& [t, dec] : entries_) {
      if (t == type) return dec;
    }
    return nullptr;
  }

 private:
  std::vector<std::shared_ptr<Encoding>> announced_;
  std::vector<std::pair<int32_t, Encoding*>> entries_;
};

struct RectHeader {
  Rectangle rect;
  int32_t encoding = 0;
};

Result<RectHeader> readRectHeader(Reader& r) {
  uint8_t b[12];
  if (Status s = r.ReadFull(b, sizeof b); !s) return s.error();
  auto u16 = [&](int i) { return static_cast<uint16_t>(b[i] << 8 | b[i + 1]); };
  RectHeader h;
  h.rect.X = u16(0);
  h.rect.Y = u16(2);
  h.rect.Width = u16(4);
  h.rect.Height = u16(6);
  h.encoding = static_cast<int32_t>(uint32_t{b[8]} << 24 | uint32_t{b[9]} << 16 |
                                    uint32_t{b[10]} << 8 | b[11]);
  return h;
}

Status checkBounds(const RectHeader& h) {
  const Rectangle& r = h.rect;
  if (r.X > kMaxX || r.Y > kMaxY || r.Width > kMaxX || r.Height > kMaxY) {
    return Err("excessive rectangle origin " + std::to_string(r.X) + "x" + std::to_string(r.Y) +
               " size " + std::to_string(r.Width) + "x" + std::to_string(r.Height) + " encoding " +
               std::to_string(h.encoding));
  }
  return {};
}

// A rectangle of pixels or a desktop size goes to the connection's painter,
// where there is one, and keeps only its header and kind: the pixels before
// a new size are drawn at the old one, those after it at the new one.
Status paintNow(ClientConn& conn, Rectangle& rect) {
  RectanglePainter* painter = conn.Painter();
  const int32_t type = rect.Enc->Type();
  if (painter == nullptr || !(IsPixelEncoding(type) || IsDesktopSizeEncoding(type))) return {};
  Result<bool> drawn = painter->Paint(rect);
  if (!drawn) return drawn.error();
  if (*drawn) rect.Enc = std::make_unique<DrawnRectangle>(type, rect.Enc->Size());
  return {};
}

}  // namespace

Result<std::unique_ptr<ServerMessage>> FramebufferUpdateMessage::Read(ClientConn& conn, Reader& r) {
  conn.TakeFormatChange();
  if (Status s = r.Skip(1); !s) return s.error();
  auto count = r.ReadU16();
  if (!count) return count.error();
  if (*count > kMaxRectangles && *count != kUntilLastRect) {
    return Err("excessive rectangle count " + std::to_string(*count));
  }

  DecoderTable decoders(conn.EncodingsNow());
  RawEncoding raw;  // Raw is always understood, announced or not
  decoders.Set(raw.Type(), &raw);

  auto m = std::make_unique<FramebufferUpdateMessage>();
  m->Rectangles.reserve(std::min(*count, kMaxRectangles));
  uint64_t pixels = 0;
  for (unsigned i = 0; i < *count; ++i) {
    auto header = readRectHeader(r);
    if (!header) return header.error();
    if (Status s = checkBounds(*header); !s) return s.error();
    // Pixel data and cursor images; the other pseudo-rectangles carry sizes,
    // not pixels.
    if (header->encoding >= 0 || header->encoding == kRichCursorEncoding) {
      pixels += uint64_t{header->rect.Width} * header->rect.Height;
      if (pixels > kMaxUpdatePixels) {
        return Err("excessive update size: more than " + std::to_string(kMaxUpdatePixels) +
                   " pixels");
      }
    }
    Encoding* decoder = decoders.Find(header->encoding);
    if (decoder == nullptr) {
      return Err("unsupported encoding type: " + std::to_string(header->encoding));
    }
    auto decoded = decoder->Read(conn, header->rect, r);
    if (!decoded) return decoded.error();
    if (header->encoding == kLastRectEncoding) break;
    header->rect.Enc = std::move(*decoded);
    // The server's desktop from here on, whatever it answered to a request
    // of the viewer's: the size that update requests cover.
    if (IsDesktopSizeEncoding(header->encoding)) {
      conn.SetFramebufferSize({header->rect.Width, header->rect.Height});
    }
    if (Status s = paintNow(conn, header->rect); !s) return s.error();
    m->Rectangles.push_back(std::move(header->rect));
  }
  return std::unique_ptr<ServerMessage>(std::move(m));
}

}  // namespace vncclient
