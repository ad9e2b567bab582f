// RFB encoding 16, ZRLE: a length-prefixed chunk of the connection's one zlib
// stream that carries the rectangle as 64 x 64 tiles.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vncclient/encoding.h"

namespace vncclient {

class ZRLEEncoding : public Encoding {
 public:
  // Width x height colours in row order; empty in the announced decoder.
  std::vector<Color> Colors;

  Result<std::unique_ptr<Encoding>> Read(ClientConn& conn, const Rectangle& rect,
                                         Reader& r) override;
  int Size() const override { return size; }
  void HandTo(RectangleHandler& handler, const Rectangle& rect) const override {
    handler.Pixels(rect, Colors);
  }
  int32_t Type() const override { return 16; }

 private:
  int32_t size = 0;  // the rectangle's length field
  // Memory for one row of tiles, reused from rectangle to rectangle; it
  // carries nothing from one to the next.
  std::unique_ptr<uint8_t[]> band_;
  size_t bandCapacity_ = 0;  // in colours
};

}  // namespace vncclient
