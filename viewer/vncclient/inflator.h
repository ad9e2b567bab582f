// The connection's continuing zlib stream for ZRLE: every chunk continues the
// one stream, and running out of input at the end of a chunk is its normal end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "vncclient/result.h"
#include "vncclient/zlib_stream.h"

namespace vncclient {

class Inflator {
 public:
  // Inflates the whole chunk and gives every byte that it yields. The bytes
  // stay valid until the next call. Output beyond limit fails the chunk, so
  // that a small chunk cannot make the viewer allocate without bound.
  Result<std::span<const uint8_t>> Inflate(const uint8_t* chunk, size_t len, size_t limit);

 private:
  void grow(size_t used, size_t limit);

  ZlibStream stream_;
  std::unique_ptr<uint8_t[]> out_;  // reused from chunk to chunk
  size_t capacity_ = 0;
};

}  // namespace vncclient
