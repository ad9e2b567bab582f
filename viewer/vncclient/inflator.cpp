#include "vncclient/inflator.h"

#include <string>

namespace vncclient {

Inflator::Inflator() { ready_ = inflateInit(&zs_) == Z_OK; }

Inflator::~Inflator() {
  if (ready_) inflateEnd(&zs_);
}

Status Inflator::Inflate(const uint8_t* chunk, size_t len, std::vector<uint8_t>& out) {
  if (!ready_) return Err("zlib: out of memory");
  zs_.next_in = const_cast<Bytef*>(chunk);
  zs_.avail_in = static_cast<uInt>(len);
  for (;;) {
    const size_t start = out.size();
    const size_t room = len * 4 + 4096;
    out.resize(start + room);
    zs_.next_out = out.data() + start;
    zs_.avail_out = static_cast<uInt>(room);
    const uInt before = zs_.avail_in;
    const int rc = inflate(&zs_, Z_SYNC_FLUSH);
    consumed_ += before - zs_.avail_in;
    out.resize(start + room - zs_.avail_out);
    if (rc == Z_STREAM_END) return {};  // the server never ends it; keep what came
    if (rc == Z_BUF_ERROR || (rc == Z_OK && zs_.avail_in == 0 && zs_.avail_out != 0)) {
      return {};  // input used up: the normal end of a chunk
    }
    if (rc != Z_OK) return ZlibError(rc, zs_, consumed_);
  }
}

Error ZlibError(int code, const z_stream& zs, uint64_t consumed) {
  if (code == Z_NEED_DICT) return Err("zlib: invalid dictionary");
  if (code == Z_DATA_ERROR && zs.msg != nullptr &&
      std::string(zs.msg).find("header") != std::string::npos) {
    return Err("zlib: invalid header");
  }
  if (code == Z_DATA_ERROR && zs.msg != nullptr &&
      std::string(zs.msg) == "unknown compression method") {
    return Err("zlib: invalid header");
  }
  if (code == Z_MEM_ERROR) return Err("zlib: out of memory");
  return Err("flate: corrupt input before offset " + std::to_string(consumed));
}

}  // namespace vncclient
