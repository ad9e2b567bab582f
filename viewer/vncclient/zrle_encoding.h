// RFB encoding 16, ZRLE: a length-prefixed chunk of the connection's one zlib
// stream that carries the rectangle as 64 x 64 tiles.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vncclient/encoding.h"

namespace vncclient {

// A rectangle's tiles as inflated: checked whole when read, then walked again
// to paint, so that they wait to be drawn in their compact form.
struct ZrleTiles : Painting {
  std::vector<uint8_t> Inflated;

  Status PaintInto(const Rectangle& rect, const Canvas32& canvas) const override;
};

class ZRLEEncoding : public Encoding {
 public:
  // Empty in the announced decoder.
  ZrleTiles Tiles;

  Result<std::unique_ptr<Encoding>> Read(ClientConn& conn, const Rectangle& rect,
                                         Reader& r) override;
  int Size() const override { return size; }
  void HandTo(RectangleHandler& handler, const Rectangle& rect) const override {
    handler.Paint(rect, Tiles);
  }
  int32_t Type() const override { return 16; }

 private:
  int32_t size = 0;  // the rectangle's length field
};

}  // namespace vncclient
