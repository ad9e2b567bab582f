/*
 * Reads a rich-cursor rectangle in two parts: first width × height pixels in the connection's
 * pixel format, which are converted to colours, then the bit mask.
 */
#include "vncclient/rich_cursor.h"

#include "vncclient/client.h"
#include "vncclient/pixel_value.h"

namespace vncclient {

Result<std::unique_ptr<Encoding>> RichCursor::Read(ClientConn& conn, const Rectangle& rect,
                                                   Reader& r) {
  const PixelFormat& pf = conn.PixelFormat;
  const size_t bpp = BytesPerPixel(pf);
  const size_t pixels = size_t{rect.Width} * rect.Height;
  std::vector<uint8_t> wire(bpp * pixels);
  if (Status st = r.ReadFull(wire.data(), wire.size()); !st) return st.error();

  auto result = std::make_unique<RichCursor>();
  result->Colors.resize(pixels);
  for (size_t i = 0; i < pixels; ++i) {
    result->Colors[i] = PixelToColor(pf, conn.ColorMap, wire.data() + i * bpp);
  }
  // Each mask row is rounded up to whole bytes: a width of 10 gives 2 bytes per row, so a 10 × 16
  // cursor has a 32-byte mask.
  result->Mask.resize(size_t{rect.Height} * ((rect.Width + 7) / 8));
  if (Status st = r.ReadFull(result->Mask.data(), result->Mask.size()); !st) return st.error();
  return std::unique_ptr<Encoding>(std::move(result));
}

}  // namespace vncclient
