/*
 * Connects a blocking IPv4 TCP socket to a "host:port" address, with SO_RCVTIMEO and SO_SNDTIMEO
 * bounding each receive and send. A failed connect keeps its errno and closes the socket, so
 * Connected turns false.
 */
#include "local_conn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

LocalConn::LocalConn(const std::string& address, std::chrono::milliseconds timeout) {
  const size_t colon = address.rfind(':');
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(std::stoi(address.substr(colon + 1)));
  inet_pton(AF_INET, address.substr(0, colon).c_str(), &a.sin_addr);
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  timeval tv{};
  // For example, 2500ms gives 2 seconds and 500000 microseconds.
  tv.tv_sec = timeout.count() / 1000;
  tv.tv_usec = (timeout.count() % 1000) * 1000;
  setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    connectErrno_ = errno;
    Close();
  }
}

LocalConn::~LocalConn() { Close(); }

bool LocalConn::WriteAll(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE,
    // and a partial send is continued from done.
    const ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

std::optional<std::string> LocalConn::ReadExact(size_t n) {
  std::string out(n, '\0');
  size_t done = 0;
  while (done < n) {
    const ssize_t got = recv(fd_, out.data() + done, n - done, 0);
    if (got <= 0) return std::nullopt;
    done += got;
  }
  return out;
}

bool LocalConn::SeesEnd() {
  char c;
  // A byte of data, a reset or a time-out all give a result other than 0.
  const ssize_t got = recv(fd_, &c, 1, 0);
  return got == 0;  // an ordinary end, not a reset
}

void LocalConn::Close() {
  if (fd_ != -1) close(fd_);
  fd_ = -1;
}

}  // namespace testsupport
