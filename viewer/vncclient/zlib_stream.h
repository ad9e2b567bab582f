// One zlib-format stream as RFB servers send it: a stream that never ends.
// Its 2-byte header is checked here; the deflate data after it are inflated
// with the window and bit position carried from one input to the next, and
// the Adler-32 trailer is never reached or checked.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "vncclient/result.h"

namespace vncclient {

class ZlibStream {
 public:
  ZlibStream();
  ~ZlibStream();
  ZlibStream(const ZlibStream&) = delete;
  ZlibStream& operator=(const ZlibStream&) = delete;

  // Drops the window and bit position; the next input begins with a header.
  void Reset();

  // Inflates from [in, in + inLen) into [out, out + outLen) as far as both
  // allow. in and inLen are advanced past the input consumed; the result is
  // the number of bytes produced. Producing fewer than outLen bytes means the
  // input is used up (or the stream ended), which is not an error here.
  Result<size_t> Inflate(const uint8_t*& in, size_t& inLen, uint8_t* out, size_t outLen);

 private:
  Status takeHeader(const uint8_t*& in, size_t& inLen);

  z_stream zs_{};
  bool ready_ = false;
  bool ended_ = false;      // the server ended the deflate data after all
  uint8_t header_[6] = {};  // the header and a dictionary id, as they arrive
  size_t headerLen_ = 0;
  size_t headerNeed_ = 2;  // 6 once the header asks for a dictionary
};

}  // namespace vncclient
