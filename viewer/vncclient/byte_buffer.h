// A growable byte queue: bytes are appended at the back straight from the
// connection and taken from the front. Its storage is kept and reused, and is
// never cleared to zero before it is written.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "vncclient/net_conn.h"
#include "vncclient/result.h"

namespace vncclient {

class ByteBuffer {
 public:
  const uint8_t* Data() const { return data_.get() + begin_; }
  size_t Len() const { return end_ - begin_; }
  void Clear() { begin_ = end_ = 0; }
  void Consume(size_t n) { begin_ += std::min(n, Len()); }

  // Appends the next n bytes of the reader in one bounded read.
  Status AppendFrom(Reader& r, size_t n) {
    uint8_t* dst = Extend(n);
    if (Status st = r.ReadFull(dst, n); !st) {
      end_ -= n;
      return st;
    }
    return {};
  }

  // Adds n bytes at the back for the caller to write, moving the unread bytes
  // to the front first, and returns where they go.
  uint8_t* Extend(size_t n) {
    const size_t len = Len();
    if (begin_ > 0) {
      if (len > 0) std::memmove(data_.get(), data_.get() + begin_, len);
      begin_ = 0;
      end_ = len;
    }
    if (len + n > capacity_) {
      const size_t wanted = std::max(len + n, capacity_ * 2);
      auto bigger = std::make_unique_for_overwrite<uint8_t[]>(wanted);
      if (len > 0) std::memcpy(bigger.get(), data_.get(), len);
      data_ = std::move(bigger);
      capacity_ = wanted;
    }
    end_ += n;
    return data_.get() + len;
  }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_ = 0, begin_ = 0, end_ = 0;
};

}  // namespace vncclient
