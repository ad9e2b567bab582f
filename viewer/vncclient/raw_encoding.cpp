/*
 * Decodes Raw rectangles into one RGBA ColorAlpha per pixel, top row first. With 32 bits per
 * pixel, the wire bytes are copied straight into the colours. Any other size is read as one block,
 * and then each pixel is converted through the pixel format or the colour map.
 */
#include "vncclient/raw_encoding.h"

#include "vncclient/client.h"
#include "vncclient/pixel_value.h"

namespace vncclient {

Result<std::unique_ptr<Encoding>> RawEncoding::ReadQuick(ClientConn&, const Rectangle& rect,
                                                         Reader& r) {
  auto out = std::make_unique<RawEncoding>();
  out->Colors.resize(size_t{rect.Width} * rect.Height);
  // The assertion ties the copy below to exactly one wire pixel per ColorAlpha, with no padding.
  static_assert(sizeof(ColorAlpha) == 4);
  auto* dst = reinterpret_cast<uint8_t*>(out->Colors.data());
  if (Status s = r.ReadFull(dst, 4 * out->Colors.size()); !s) return s.error();
  return std::unique_ptr<Encoding>(std::move(out));
}

Result<std::unique_ptr<Encoding>> RawEncoding::Read(ClientConn& conn, const Rectangle& rect,
                                                    Reader& r) {
  const PixelFormat pf = conn.PixelFormat;
  if (pf.BPP == 32) return ReadQuick(conn, rect, r);
  const size_t count = size_t{rect.Width} * rect.Height;
  const size_t step = BytesPerPixel(pf);
  // For a 16-bit format, a 100 × 50 rectangle reads 10000 bytes here.
  std::vector<uint8_t> block(count * step);
  if (Status s = r.ReadFull(block.data(), block.size()); !s) return s.error();

  auto out = std::make_unique<RawEncoding>();
  out->Colors.resize(count);
  // True-colour pixels get an alpha of 0, and colour-map pixels get 255.
  const uint8_t alpha = pf.TrueColor ? 0 : 255;
  const uint8_t* src = block.data();
  for (ColorAlpha& px : out->Colors) {
    const Color c = PixelToColor(pf, conn.ColorMap, src);
    px = ColorAlpha{c.R, c.G, c.B, alpha};
    src += step;
  }
  return std::unique_ptr<Encoding>(std::move(out));
}

}  // namespace vncclient
