// Drawing pixel rectangles as soon as the reader has decoded them, so that
// no update waits in the queues with its pixels.
#pragma once

#include <cstdint>
#include <memory>

#include "vncclient/encoding.h"
#include "vncclient/result.h"

namespace vncclient {

// Raw, Tight and ZRLE: the encodings whose rectangles carry pixels.
inline bool IsPixelEncoding(int32_t type) { return type == 0 || type == 7 || type == 16; }

// NewFBSize and ExtendedDesktopSize: the server's desktop size, which the
// rectangle's width and height give.
inline bool IsDesktopSizeEncoding(int32_t type) { return type == -223 || type == -308; }

class RectanglePainter {
 public:
  virtual ~RectanglePainter() = default;
  // Draws a rectangle of pixels, or takes the desktop's new size, in the
  // order read; false when there is nothing to draw into yet, and the
  // rectangle goes on with its data.
  virtual Result<bool> Paint(const Rectangle& rect) = 0;
};

// What stays of a rectangle once it was drawn as it was read: its kind and
// byte tally, beside its header. Its pixels or size are in the picture already.
class DrawnRectangle : public Encoding {
 public:
  DrawnRectangle(int32_t type, int size) : type_(type), size_(size) {}

  Result<std::unique_ptr<Encoding>> Read(ClientConn&, const Rectangle&, Reader&) override {
    return Err("a drawn rectangle is not read");
  }
  int Size() const override { return size_; }
  int32_t Type() const override { return type_; }
  void HandTo(RectangleHandler&, const Rectangle&) const override {}

 private:
  int32_t type_;
  int size_;
};

}  // namespace vncclient
