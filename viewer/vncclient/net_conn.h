// The byte stream to the server and the exact, buffered reader on top of it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vncclient/result.h"

namespace vncclient {

// NetConn is a network connection: read what has arrived, write all, close.
// ReadSome returns 0 at the end of the stream. Close may be called from any
// task while another one waits in ReadSome; that read then ends.
class NetConn {
 public:
  virtual ~NetConn() = default;
  virtual Result<size_t> ReadSome(uint8_t* buf, size_t len) = 0;
  virtual Status WriteAll(const uint8_t* buf, size_t len) = 0;
  // Writes what the connection takes now, without waiting for room; returns
  // how much that was. A connection that cannot tell takes nothing.
  virtual Result<size_t> WriteNow(const uint8_t* buf, size_t len) {
    (void)buf;
    (void)len;
    return size_t{0};
  }
  virtual Status Close() = 0;
  // Bounds each ReadSome's wait for data; zero waits for ever. The handshake
  // uses it so that a stalled server cannot hang the viewer.
  virtual Status SetReadTimeout(std::chrono::milliseconds timeout) {
    (void)timeout;
    return {};
  }
  // Bounds each wait of WriteAll for room to write; zero waits for ever. A
  // server that reads nothing cannot hold the writer for ever.
  virtual Status SetWriteTimeout(std::chrono::milliseconds timeout) {
    (void)timeout;
    return {};
  }
};

// A TCP connection to "host:port" (IPv6 literals in brackets).
Result<std::unique_ptr<NetConn>> DialTcp(const std::string& address);

// A NetConn over an open socket descriptor, which it owns. Close shuts the
// socket down; the descriptor itself is released with the object.
std::unique_ptr<NetConn> NetConnFromFd(int fd);

// Reader gives exact reads over a NetConn. A stream that ends before the first
// byte of a read fails with "EOF", one that ends inside a read with
// "unexpected EOF".
// Multi-byte numbers are big-endian. Reads of at least the buffer's size go
// straight into the caller's memory.
class Reader {
 public:
  explicit Reader(NetConn& conn, size_t bufferSize = 64 * 1024);

  Status ReadFull(uint8_t* dst, size_t len);
  Status Skip(size_t len);

  // The next byte when it has arrived already; nothing is read.
  std::optional<uint8_t> PeekArrived() const {
    if (pos_ < end_) return buf_[pos_];
    return std::nullopt;
  }

  Result<uint8_t> ReadByte() {
    if (pos_ < end_) return buf_[pos_++];
    return readSmall<uint8_t>();
  }
  Result<uint16_t> ReadU16() {
    if (end_ - pos_ < 2) return readSmall<uint16_t>();
    const uint8_t* p = &buf_[pos_];
    pos_ += 2;
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
  }
  Result<uint32_t> ReadU32() {
    if (end_ - pos_ < 4) return readSmall<uint32_t>();
    const uint8_t* p = &buf_[pos_];
    pos_ += 4;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
  }

 private:
  // Reads more into the empty buffer; got is how much of the caller's read
  // has already been satisfied, which decides between the two EOF texts.
  Status Fill(size_t got);

  template <class T>
  Result<T> readSmall() {
    uint8_t b[sizeof(T)];
    if (Status s = ReadFull(b, sizeof b); !s) return s.error();
    T v = 0;
    for (uint8_t x : b) v = static_cast<T>(v << 8 | x);
    return v;
  }

  NetConn& conn_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0, end_ = 0;
};

inline Error ErrClosed() { return Err("use of closed network connection", ErrorKind::IO); }
inline Error ErrEOF() { return Err("EOF", ErrorKind::EndOfStream); }
inline Error ErrUnexpectedEOF() { return Err("unexpected EOF", ErrorKind::EndOfStream); }

}  // namespace vncclient
