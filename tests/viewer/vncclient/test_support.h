// Helpers for the protocol tests: wire bytes, a scripted server on a socket
// pair, and an in-memory connection.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "vncclient/client.h"
#include "vncclient/net_conn.h"
#include "vncclient/pixel_format.h"

namespace vncclient::test {

using Bytes = std::vector<uint8_t>;

// Builds big-endian wire bytes: Wire().U8(1).U16(2).Text("abc").
class Wire {
 public:
  Wire& U8(uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  Wire& U16(uint16_t v) { return U8(v >> 8).U8(v & 0xff); }
  Wire& U32(uint32_t v) { return U16(v >> 16).U16(v & 0xffff); }
  Wire& S32(int32_t v) { return U32(static_cast<uint32_t>(v)); }
  Wire& Text(std::string_view s) {
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }
  Wire& Raw(const Bytes& b) {
    b_.insert(b_.end(), b.begin(), b.end());
    return *this;
  }
  Wire& Zeros(size_t n) {
    b_.insert(b_.end(), n, 0);
    return *this;
  }
  // A rectangle header of a framebuffer update.
  Wire& RectHeader(uint16_t x, uint16_t y, uint16_t w, uint16_t h, int32_t enc) {
    return U16(x).U16(y).U16(w).U16(h).S32(enc);
  }
  operator Bytes() const { return b_; }
  const Bytes& bytes() const { return b_; }

 private:
  Bytes b_;
};

inline PixelFormat Rgb888() { return PixelFormat{32, 24, false, true, 255, 255, 255, 0, 8, 16}; }

// The 16 wire bytes of a pixel format.
inline Bytes PixelFormatBytes(const PixelFormat& pf) {
  return Wire()
      .U8(pf.BPP)
      .U8(pf.Depth)
      .U8(pf.BigEndian)
      .U8(pf.TrueColor)
      .U16(pf.RedMax)
      .U16(pf.GreenMax)
      .U16(pf.BlueMax)
      .U8(pf.RedShift)
      .U8(pf.GreenShift)
      .U8(pf.BlueShift)
      .Zeros(3);
}

inline Bytes ServerInit(uint16_t w, uint16_t h, const PixelFormat& pf, std::string_view name) {
  return Wire()
      .U16(w)
      .U16(h)
      .Raw(PixelFormatBytes(pf))
      .U32(static_cast<uint32_t>(name.size()))
      .Text(name);
}

// The server end of a socket pair; the client end goes to the code under test.
class ScriptedServer {
 public:
  ScriptedServer() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    fd_ = fds[0];
    client_ = fds[1];
  }
  ~ScriptedServer() {
    if (fd_ >= 0) ::close(fd_);
    if (client_ >= 0) ::close(client_);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::unique_ptr<NetConn> ClientEnd() {
    const int fd = client_;
    client_ = -1;
    return NetConnFromFd(fd);
  }

  void Send(const Bytes& b) {
    size_t off = 0;
    while (off < b.size()) {
      const ssize_t n = ::send(fd_, b.data() + off, b.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }

  // The server stops sending; the client sees the end of the stream.
  void EndSending() { ::shutdown(fd_, SHUT_WR); }
  void Close() {
    ::close(fd_);
    fd_ = -1;
  }

  // Up to n bytes from the client, waiting at most timeout for each piece.
  Bytes Receive(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    Bytes out;
    while (out.size() < n) {
      uint8_t buf[4096];
      const ssize_t got = readSome(buf, std::min(sizeof buf, n - out.size()), timeout);
      if (got <= 0) break;
      out.insert(out.end(), buf, buf + got);
    }
    return out;
  }

  // Everything the client sends until it closes; a bounded wait.
  Bytes ReceiveUntilClosed(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    Bytes out;
    uint8_t buf[4096];
    for (;;) {
      const ssize_t got = readSome(buf, sizeof buf, timeout);
      if (got < 0) {
        closedSeen_ = false;
        return out;
      }
      if (got == 0) {
        closedSeen_ = true;
        return out;
      }
      out.insert(out.end(), buf, buf + got);
    }
  }
  bool closedSeen() const { return closedSeen_; }

 private:
  // -1 when nothing came in time.
  ssize_t readSome(uint8_t* buf, size_t len, std::chrono::milliseconds timeout) {
    if (fd_ < 0) return -1;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return -1;
    return ::read(fd_, buf, len);
  }

  int fd_ = -1;
  int client_ = -1;
  bool closedSeen_ = false;
};

// A connection over fixed bytes that hands them out at most chunk at a time,
// so that reads cross the pieces in which a network delivers data.
class MemoryConn : public NetConn {
 public:
  explicit MemoryConn(Bytes data, size_t chunk = SIZE_MAX)
      : data_(std::move(data)), chunk_(chunk) {}
  Result<size_t> ReadSome(uint8_t* buf, size_t len) override {
    const size_t n = std::min({len, chunk_, data_.size() - pos_});
    if (n > 0) std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    ++reads;
    return n;
  }
  // Writes come from the connection's writer task.
  Status WriteAll(const uint8_t* buf, size_t len) override {
    std::lock_guard lock(writesMu_);
    written_.insert(written_.end(), buf, buf + len);
    largestWrite_ = std::max(largestWrite_, len);
    wrote_.notify_all();
    return {};
  }
  Status Close() override { return {}; }

  size_t consumed() const { return pos_; }
  int reads = 0;
  // What has been written once n bytes have, or once timeout has passed.
  Bytes WrittenOnce(size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(writesMu_);
    wrote_.wait_for(lock, timeout, [&] { return written_.size() >= n; });
    return written_;
  }
  size_t largestWrite() {
    std::lock_guard lock(writesMu_);
    return largestWrite_;
  }

 private:
  std::mutex writesMu_;
  std::condition_variable wrote_;
  Bytes written_;
  size_t largestWrite_ = 0;
  Bytes data_;
  size_t pos_ = 0;
  size_t chunk_;
};

// Runs Client through a plain 3.8 handshake with security None and takes
// the client's 14 handshake bytes off the wire.
inline Result<std::shared_ptr<ClientConn>> Connect(ScriptedServer& server,
                                                   std::shared_ptr<ClientConfig> config,
                                                   const PixelFormat& pf = Rgb888()) {
  server.Send(
      Wire().Text("RFB 003.008\n").U8(1).U8(1).U32(0).Raw(ServerInit(1024, 768, pf, "desk")));
  auto conn = Client(server.ClientEnd(), std::move(config));
  if (conn && server.Receive(14).size() != 14) return Err("handshake bytes missing");
  return conn;
}

// A decoder that reads nothing; its results carry its type and tag.
class StubEncoding : public Encoding {
 public:
  explicit StubEncoding(int32_t type, int tag = 0) : type_(type), tag(tag) {}
  Result<std::unique_ptr<Encoding>> Read(ClientConn&, const Rectangle&, Reader&) override {
    return std::unique_ptr<Encoding>(std::make_unique<StubEncoding>(type_, tag));
  }
  int Size() const override { return 0; }
  int32_t Type() const override { return type_; }

 private:
  int32_t type_;

 public:
  int tag;
};

}  // namespace vncclient::test
