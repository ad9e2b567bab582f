// An RFB server that lives in memory, for the fuzzer and the decoder
// benchmark: it sends a fixed opening (RFB 3.8, security None, ServerInit) at
// once and the stream after it only once released, so that the client can
// announce its pixel format and encodings before the first update is read.
// What the client sends is dropped.
#pragma once

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vncclient/net_conn.h"
#include "vncclient/pixel_format.h"

namespace vncclient::test {

// The server's side of the handshake up to and including ServerInit.
inline std::vector<uint8_t> RfbOpening(uint16_t width, uint16_t height,
                                       const std::array<uint8_t, 16>& pixelFormat,
                                       const std::string& name) {
  std::vector<uint8_t> b = {'R', 'F', 'B', ' ', '0',  '0', '3',
                            '.', '0', '0', '8', '\n', 1,   1,  // one security type: None
                            0,   0,   0,   0};                 // security result: OK
  b.insert(b.end(), {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height)});
  b.insert(b.end(), pixelFormat.begin(), pixelFormat.end());
  const auto n = static_cast<uint32_t>(name.size());
  b.insert(b.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

class MemoryRfbServer : public NetConn {
 public:
  // The stream is not copied; it must outlive the connection.
  MemoryRfbServer(std::vector<uint8_t> opening, const uint8_t* stream, size_t len)
      : opening_(std::move(opening)), stream_(stream), len_(len) {}

  void Release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  Result<size_t> ReadSome(uint8_t* buf, size_t len) override {
    if (openingPos_ < opening_.size()) {
      const size_t n = std::min(len, opening_.size() - openingPos_);
      std::memcpy(buf, opening_.data() + openingPos_, n);
      openingPos_ += n;
      return n;
    }
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return released_ || closed_; });
      if (closed_) return size_t{0};
    }
    const size_t n = std::min(len, len_ - pos_);
    std::memcpy(buf, stream_ + pos_, n);
    pos_ += n;
    return n;
  }

  Status WriteAll(const uint8_t*, size_t) override { return {}; }

  Status Close() override {
    std::lock_guard lock(mu_);
    closed_ = true;
    cv_.notify_all();
    return {};
  }

 private:
  std::vector<uint8_t> opening_;
  size_t openingPos_ = 0;
  const uint8_t* stream_;
  size_t len_, pos_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false, closed_ = false;
};

}  // namespace vncclient::test
