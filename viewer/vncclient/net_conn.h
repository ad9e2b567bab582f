// The byte stream to the server and the exact, buffered reader on top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vncclient/result.h"

namespace vncclient {

// NetConn is a network connection: read what has arrived, write all, close.
// ReadSome returns 0 at the end of the stream.
class NetConn {
 public:
  virtual ~NetConn() = default;
  virtual Result<size_t> ReadSome(uint8_t* buf, size_t len) = 0;
  virtual Status WriteAll(const uint8_t* buf, size_t len) = 0;
  virtual Status Close() = 0;
};

// A TCP connection to "host:port" (IPv6 literals in brackets).
Result<std::unique_ptr<NetConn>> DialTcp(const std::string& address);

// A NetConn over an open socket descriptor, which it owns.
std::unique_ptr<NetConn> NetConnFromFd(int fd);

// Reader gives exact reads over a NetConn. A stream that ends before the first
// byte of a read fails with "EOF", one that ends inside a read with
// "unexpected EOF".
class Reader {
 public:
  explicit Reader(NetConn& conn, size_t bufferSize = 64 * 1024);

  Status ReadFull(uint8_t* dst, size_t len);
  Result<uint8_t> ReadByte();
  Result<uint16_t> ReadU16();
  Result<uint32_t> ReadU32();
  Status Skip(size_t len);

 private:
  Status Fill();

  NetConn& conn_;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0, end_ = 0;
};

inline Error ErrEOF() { return Err("EOF"); }
inline Error ErrUnexpectedEOF() { return Err("unexpected EOF"); }

}  // namespace vncclient
