// The rich-cursor pseudo-encoding: the cursor's image in the connection's
// pixel format and its one-bit mask. The rectangle's X and Y are the hot spot.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vncclient/encoding.h"
#include "vncclient/server_messages.h"

namespace vncclient {

class RichCursor : public Encoding {
 public:
  std::vector<Color> Colors;  // width x height, in row order
  // Height rows of (width + 7) / 8 bytes; the top bit of a byte is the
  // leftmost of its eight pixels, a set bit a visible pixel.
  std::vector<uint8_t> Mask;

  Result<std::unique_ptr<Encoding>> Read(ClientConn& conn, const Rectangle& rect,
                                         Reader& r) override;
  int Size() const override { return 0; }
  int32_t Type() const override { return kRichCursorEncoding; }
  void HandTo(RectangleHandler& handler, const Rectangle& rect) const override {
    handler.CursorShape(rect, Colors, Mask);
  }
};

}  // namespace vncclient
