// A blocking TCP client for tests, every read bounded by a time-out.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace testsupport {

class LocalConn {
 public:
  // Connects to "host:port" (IPv4); check Connected().
  explicit LocalConn(const std::string& address,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
  ~LocalConn();
  LocalConn(const LocalConn&) = delete;
  LocalConn& operator=(const LocalConn&) = delete;

  bool Connected() const { return fd_ != -1; }
  int ConnectError() const { return connectErrno_; }
  bool WriteAll(const std::string& bytes);
  // Exactly n bytes, or nullopt on end of stream, error or time-out.
  std::optional<std::string> ReadExact(size_t n);
  // Whether the peer ends the stream in order (rather than sending, resetting
  // or timing out).
  bool SeesEnd();
  void Close();

 private:
  int fd_ = -1;
  int connectErrno_ = 0;
};

}  // namespace testsupport
