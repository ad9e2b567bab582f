// The connection's continuing zlib stream for ZRLE: each chunk continues the
// stream, and running out of input at the end of a chunk is not an error.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "vncclient/result.h"

namespace vncclient {

class Inflator {
 public:
  Inflator();
  ~Inflator();
  Inflator(const Inflator&) = delete;
  Inflator& operator=(const Inflator&) = delete;

  // Inflates the whole chunk, appending every byte it yields to out.
  Status Inflate(const uint8_t* chunk, size_t len, std::vector<uint8_t>& out);

 private:
  z_stream zs_{};
  bool ready_ = false;
  uint64_t consumed_ = 0;  // deflate bytes taken since the stream began
};

// The texts of zlib failures, worded as the viewer reports them.
Error ZlibError(int code, const z_stream& zs, uint64_t consumed);

}  // namespace vncclient
