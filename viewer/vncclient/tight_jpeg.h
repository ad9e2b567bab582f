// The JPEG form of a Tight rectangle, decoded with libjpeg straight from the
// connection.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "vncclient/encoding.h"
#include "vncclient/net_conn.h"
#include "vncclient/result.h"

namespace vncclient {

// The JPEG decoder of one Tight connection: a libjpeg decompressor with its
// source manager (the connection) and its error manager, kept from one image
// to the next.
class TightJpegDecoder {
 public:
  TightJpegDecoder();
  ~TightJpegDecoder();
  TightJpegDecoder(const TightJpegDecoder&) = delete;
  TightJpegDecoder& operator=(const TightJpegDecoder&) = delete;

  // Decodes the next n bytes of the connection as one JPEG image and appends
  // the image's first `pixels` pixels, in its row order, to colors. All n
  // bytes are consumed, whatever part of them libjpeg needed.
  Status Decode(Reader& r, size_t n, size_t pixels, std::vector<Color>& colors);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vncclient
