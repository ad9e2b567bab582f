// Raw (encoding 0): the rectangle's pixels uncompressed, row after row.
#pragma once

#include <vector>

#include "vncclient/encoding.h"

namespace vncclient {

class RawEncoding : public Encoding {
 public:
  Result<std::unique_ptr<Encoding>> Read(ClientConn& conn, const Rectangle& rect,
                                         Reader& r) override;
  // The 32-bit path: the wire bytes become Colors as they are, R G B A.
  Result<std::unique_ptr<Encoding>> ReadQuick(ClientConn& conn, const Rectangle& rect, Reader& r);
  int Size() const override { return static_cast<int>(4 * Colors.size()); }
  int32_t Type() const override { return 0; }
  void HandTo(RectangleHandler& handler, const Rectangle& rect) const override {
    handler.Pixels(rect, Colors);
  }

  std::vector<ColorAlpha> Colors;  // Width x Height, top row first
};

}  // namespace vncclient
