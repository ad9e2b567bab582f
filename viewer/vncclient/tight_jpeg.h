// The JPEG form of a Tight rectangle: read whole from the connection with
// its header checked, and decoded by libjpeg only when it is drawn, straight
// into the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vncclient/encoding.h"
#include "vncclient/net_conn.h"
#include "vncclient/result.h"

namespace vncclient {

// One image as the server sent it.
struct JpegImage : Painting {
  std::vector<uint8_t> Data;

  // The image's first width x height pixels, in its row order, fill the
  // rectangle row by row.
  Status PaintInto(const Rectangle& rect, const Canvas32& canvas) const override;
};

// A libjpeg decompressor with its error manager, kept from one image to the
// next on one thread.
class JpegDecompressor {
 public:
  JpegDecompressor();
  ~JpegDecompressor();
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;

  // Reads the next n bytes of the connection as one image for a rectangle
  // of `pixels` pixels, and checks that its header describes such an image.
  Status Read(Reader& r, size_t n, size_t pixels, JpegImage& image);
  Status Paint(const JpegImage& image, const Rectangle& rect, const Canvas32& canvas);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vncclient
