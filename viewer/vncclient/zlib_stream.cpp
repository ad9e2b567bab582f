#include "vncclient/zlib_stream.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vncclient {

namespace {

constexpr int kWindowBits = 15;
constexpr uint32_t kEmptyDictionaryId = 1;  // Adler-32 of no bytes

}  // namespace

ZlibStream::ZlibStream() { ready_ = inflateInit2(&zs_, -kWindowBits) == Z_OK; }

ZlibStream::~ZlibStream() {
  if (ready_) inflateEnd(&zs_);
}

void ZlibStream::Reset() {
  if (ready_) inflateReset(&zs_);
  ended_ = false;
  headerLen_ = 0;
  headerNeed_ = 2;
}

// Takes the header bytes as they arrive; a header split across inputs is
// completed by the next one.
Status ZlibStream::takeHeader(const uint8_t*& in, size_t& inLen) {
  while (headerLen_ < headerNeed_ && inLen > 0) {
    header_[headerLen_++] = *in++;
    --inLen;
    if (headerLen_ == 2) {
      const unsigned cmf = header_[0], flg = header_[1];
      if ((cmf & 0x0f) != Z_DEFLATED || (cmf >> 4) > kWindowBits - 8 ||
          ((cmf << 8) | flg) % 31 != 0) {
        return Err("zlib: invalid header");
      }
      if (flg & 0x20) headerNeed_ = 6;
    }
    if (headerLen_ == 6) {
      const uint32_t id = uint32_t{header_[2]} << 24 | uint32_t{header_[3]} << 16 |
                          uint32_t{header_[4]} << 8 | header_[5];
      if (id != kEmptyDictionaryId) return Err("zlib: invalid dictionary");
    }
  }
  return {};
}

Result<size_t> ZlibStream::Inflate(const uint8_t*& in, size_t& inLen, uint8_t* out, size_t outLen) {
  if (!ready_) return Err("zlib: out of memory");
  if (Status st = takeHeader(in, inLen); !st) return st.error();
  if (headerLen_ < headerNeed_ || ended_) return size_t{0};

  zs_.next_in = const_cast<Bytef*>(in);
  zs_.next_out = out;
  size_t produced = 0;
  // avail_in and avail_out are 32-bit: feed very long buffers in slices.
  for (;;) {
    const uInt inSlice = static_cast<uInt>(std::min<size_t>(inLen, UINT32_MAX));
    const uInt outSlice = static_cast<uInt>(std::min<size_t>(outLen - produced, UINT32_MAX));
    zs_.avail_in = inSlice;
    zs_.avail_out = outSlice;
    // Z_BLOCK stops at a block's end, so that the next block's header is not
    // read before output from it is wanted.
    const int rc = inflate(&zs_, Z_BLOCK);
    const size_t used = inSlice - zs_.avail_in, made = outSlice - zs_.avail_out;
    in += used;
    inLen -= used;
    produced += made;
    if (rc == Z_STREAM_END) {
      ended_ = true;
      return produced;
    }
    if (rc == Z_BUF_ERROR) return produced;  // no progress possible: input used up
    if (rc == Z_DATA_ERROR) {
      return Err("flate: corrupt input before offset " + std::to_string(zs_.total_in));
    }
    if (rc != Z_OK) return Err("zlib: out of memory");
    if (produced == outLen || (inLen == 0 && zs_.avail_out != 0)) return produced;
  }
}

}  // namespace vncclient
