/*
 * Opens a tunnel through an HTTP proxy. It builds a CONNECT request, with a Proxy-Authorization
 * line when the proxy has credentials, and writes it under the dial's deadline. It then reads the
 * answer up to its blank line and accepts only a 2xx status. The write and every read share one
 * cancel that closes the socket, so any step that outlasts the deadline ends with the socket
 * closed.
 */
#include "http_connect.h"

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <functional>

namespace {

// The proxy's answer is short; a longer one is not a proxy.
constexpr size_t maxHeader = 16 * 1024;

// Reads the response header one byte at a time, so that nothing behind it is
// taken from the tunnel.
vncclient::Result<std::string> readHeader(boost::asio::ip::tcp::socket& socket,
                                          DialDeadline& deadline,
                                          const std::function<void()>& cancel) {
  std::string header;
  while (!header.ends_with("\r\n\r\n")) {
    // Checked before each read, so an answer that reaches 16384 bytes without its blank line fails
    // instead of growing on.
    if (header.size() >= maxHeader) return vncclient::Err("response header too long");
    char c;
    const auto ec = deadline.Run(
        [&](auto done) { boost::asio::async_read(socket, boost::asio::buffer(&c, 1), done); },
        cancel);
    // A proxy that closes before the blank line ends here, with the end-of-stream error's text.
    if (ec) return vncclient::Err("reading the response: " + deadline.Failure(ec));
    header += c;
  }
  return header;
}

}  // namespace

vncclient::Status httpConnect(boost::asio::ip::tcp::socket& socket, const HttpProxy& proxy,
                              const std::string& authority, DialDeadline& deadline) {
  std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  if (!proxy.authorization.empty()) {
    request += "Proxy-Authorization: " + proxy.authorization + "\r\n";
  }
  request += "\r\n";
  const std::function<void()> cancel = [&socket] {
    boost::system::error_code ignored;
    socket.close(ignored);
  };
  const auto ec = deadline.Run(
      [&](auto done) { boost::asio::async_write(socket, boost::asio::buffer(request), done); },
      cancel);
  if (ec) return vncclient::Err("sending CONNECT: " + deadline.Failure(ec));

  auto header = readHeader(socket, deadline, cancel);
  if (!header) return header.error();
  // Only the first line is judged; the other header lines are dropped. For example, "HTTP/1.1 200
  // Connection established" has a space at index 8 and '2' at index 9 and passes, while "HTTP/1.0
  // 407 Proxy Authentication Required" is refused.
  const std::string statusLine = header->substr(0, header->find("\r\n"));
  // "HTTP/1.x 2xx ..."
  const bool ok = statusLine.starts_with("HTTP/1.") && statusLine.size() >= 12 &&
                  statusLine[8] == ' ' && statusLine[9] == '2';
  if (!ok) return vncclient::Err("CONNECT " + authority + " refused: " + statusLine);
  return {};
}
