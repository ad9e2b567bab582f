/*
 * A NetConn over a socket descriptor, the parsing and dialing of host:port addresses, and the
 * Reader's buffered exact reads. FdConn waits in poll when a timeout is set, and otherwise blocks
 * in read or send. Close shuts the socket down and sets an atomic flag, which every operation
 * checks, so that a read or write ended by the shutdown reports the closed error. DialTcp tries
 * each resolved address in turn and hands the first connected socket to FdConn.
 */
#include "vncclient/net_conn.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace vncclient {
namespace {

// Must run right after the failing call, before anything else can change errno.
Error sysError(const char* op) {
  return Err(std::string(op) + ": " + std::strerror(errno), ErrorKind::IO);
}

// The descriptor stays open until destruction, so that a Close from one task
// never lets another task's read or write land on a reused descriptor.
class FdConn : public NetConn {
 public:
  explicit FdConn(int fd) : fd_(fd) {}
  ~FdConn() override { ::close(fd_); }

  Result<size_t> ReadSome(uint8_t* buf, size_t len) override {
    if (closed_) return ErrClosed();
    if (Status s = waitReady(POLLIN, readTimeoutMs_, "read"); !s) return s.error();
    for (;;) {
      const ssize_t n = ::read(fd_, buf, len);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      // Checked after the failure, so a read ended by another task's Close reports the closed
      // error, not the system's.
      if (closed_) return ErrClosed();
      return sysError("read");
    }
  }

  Status WriteAll(const uint8_t* buf, size_t len) override {
    // Read once, so the flags and every wait of this call use the same bound even if another task
    // changes it.
    const int timeout = writeTimeoutMs_;
    // With a bound, each send takes what fits and the wait is in the poll.
    const int flags = MSG_NOSIGNAL | (timeout > 0 ? MSG_DONTWAIT : 0);
    while (len > 0) {
      if (closed_) return ErrClosed();
      if (Status s = waitReady(POLLOUT, timeout, "write"); !s) return s;
      const ssize_t n = ::send(fd_, buf, len, flags);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        if (closed_) return ErrClosed();
        return sysError("write");
      }
      buf += n;
      len -= static_cast<size_t>(n);
    }
    return {};
  }

  Result<size_t> WriteNow(const uint8_t* buf, size_t len) override {
    for (;;) {
      if (closed_) return ErrClosed();
      const ssize_t n = ::send(fd_, buf, len, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno == EINTR) continue;
      // A full socket buffer is not an error: nothing was taken, and the caller queues the whole
      // message.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return size_t{0};
      if (closed_) return ErrClosed();
      return sysError("write");
    }
  }

  Status Close() override {
    // Only the first Close shuts the socket down; ENOTCONN is accepted because a peer that has
    // already gone leaves nothing to shut down.
    if (closed_.exchange(true)) return ErrClosed();
    if (::shutdown(fd_, SHUT_RDWR) != 0 && errno != ENOTCONN) return sysError("close");
    return {};
  }

  Status SetReadTimeout(std::chrono::milliseconds timeout) override {
    // Atomic, so another task may change it; a read already waiting keeps the bound it started
    // with.
    readTimeoutMs_ = static_cast<int>(timeout.count());
    return {};
  }
  Status SetWriteTimeout(std::chrono::milliseconds timeout) override {
    writeTimeoutMs_ = static_cast<int>(timeout.count());
    return {};
  }

 private:
  // Waits until the socket is ready for op, at most timeout ms; none waits
  // in the read or write itself.
  Status waitReady(short events, int timeout, const char* op) {
    if (timeout <= 0) return {};
    pollfd p{fd_, events, 0};
    for (;;) {
      // Each EINTR starts the full timeout again.
      const int rc = ::poll(&p, 1, timeout);
      // revents is not checked: an error or hang-up also counts as ready, and the read or write
      // that follows reports it.
      if (rc > 0) return {};
      if (rc == 0) {
        return Err(std::string(op) + ": i/o timeout after " + std::to_string(timeout) + " ms",
                   ErrorKind::Timeout);
      }
      if (errno != EINTR) return sysError("poll");
    }
  }

  const int fd_;
  std::atomic<bool> closed_{false};
  std::atomic<int> readTimeoutMs_{0};
  std::atomic<int> writeTimeoutMs_{0};
};

struct HostPort {
  std::string host, port;
};

Result<HostPort> splitHostPort(const std::string& address) {
  const std::string prefix = "address " + address + ": ";
  // Example: "[::1]:5900" gives host "::1" and port "5900"; "[::1]" with no colon after the
  // bracket fails.
  if (!address.empty() && address[0] == '[') {
    const size_t close = address.find(']');
    if (close == std::string::npos) return Err(prefix + "missing ']' in address");
    if (close + 1 >= address.size() || address[close + 1] != ':') {
      return Err(prefix + "missing port in address");
    }
    return HostPort{address.substr(1, close - 1), address.substr(close + 2)};
  }
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos) return Err(prefix + "missing port in address");
  // A bare IPv6 literal such as "::1:5900" has several colons and fails; ":5900" gives an empty
  // host.
  if (address.find(':') != colon) return Err(prefix + "too many colons in address");
  return HostPort{address.substr(0, colon), address.substr(colon + 1)};
}

}  // namespace

Result<std::unique_ptr<NetConn>> DialTcp(const std::string& address) {
  auto hp = splitHostPort(address);
  if (!hp) return hp.error();
  const std::string context = "dial tcp " + address;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  // An empty host passes null, which getaddrinfo resolves to a loopback address, since AI_PASSIVE
  // is not set.
  const char* host = hp->host.empty() ? nullptr : hp->host.c_str();
  if (int rc = ::getaddrinfo(host, hp->port.c_str(), &hints, &list); rc != 0) {
    return Err(context + ": lookup " + hp->host + ": " + ::gai_strerror(rc), ErrorKind::IO);
  }
  // Ends up holding the error from the last address tried; "no address" is returned only when the
  // lookup gave none.
  Error last = Err(context + ": no address");
  for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    // SOCK_CLOEXEC keeps the descriptor out of programs started by exec.
    const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last = Wrap(context, sysError("socket"));
      continue;
    }
    int rc;
    do {
      rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      last = Wrap(context, sysError("connect"));
      ::close(fd);
      continue;
    }
    const int one = 1;  // key and pointer events go out at once
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::freeaddrinfo(list);
    // The descriptor now belongs to the FdConn, which closes it on destruction.
    return NetConnFromFd(fd);
  }
  ::freeaddrinfo(list);
  return last;
}

std::unique_ptr<NetConn> NetConnFromFd(int fd) { return std::make_unique<FdConn>(fd); }

Reader::Reader(NetConn& conn, size_t bufferSize) : conn_(conn), buf_(bufferSize) {}

Status Reader::Fill(size_t got) {
  auto n = conn_.ReadSome(buf_.data(), buf_.size());
  if (!n) return n.error();
  // Example: a 4-byte read with 1 byte already served ends as "unexpected EOF"; with none served,
  // as "EOF".
  if (*n == 0) return got == 0 ? ErrEOF() : ErrUnexpectedEOF();
  pos_ = 0;
  end_ = *n;
  return {};
}

Status Reader::ReadFull(uint8_t* dst, size_t len) {
  // Buffered bytes are served first.
  size_t got = std::min(len, end_ - pos_);
  if (got > 0) std::memcpy(dst, &buf_[pos_], got);
  pos_ += got;
  while (got < len) {
    const size_t want = len - got;
    // Example: with a 65536-byte buffer, a 100000-byte read with 10 bytes buffered reads the other
    // 99990 straight into dst; a short ReadSome loops until less than a buffer remains.
    if (want >= buf_.size()) {
      auto n = conn_.ReadSome(dst + got, want);
      if (!n) return n.error();
      if (*n == 0) return got == 0 ? ErrEOF() : ErrUnexpectedEOF();
      got += *n;
      continue;
    }
    if (Status s = Fill(got); !s) return s;
    // pos_ set to take leaves the rest of the fresh buffer for later reads.
    const size_t take = std::min(want, end_);
    std::memcpy(dst + got, buf_.data(), take);
    pos_ = take;
    got += take;
  }
  return {};
}

Status Reader::Skip(size_t len) {
  // Skip always goes through the buffer, since it has no caller memory to read into.
  size_t skipped = std::min(len, end_ - pos_);
  pos_ += skipped;
  while (skipped < len) {
    if (Status s = Fill(skipped); !s) return s;
    const size_t take = std::min(len - skipped, end_);
    pos_ = take;
    skipped += take;
  }
  return {};
}

}  // namespace vncclient
