// The client end of a WebSocket connection, plain (ws://) or over TLS (wss://),
// dialled with the proxy from the environment.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <string>
#include <variant>

#include "vncclient/result.h"
#include "ws_url.h"

using PlainWs = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;
using TlsWs =
    boost::beast::websocket::stream<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>;

class WsConnection {
 public:
  explicit WsConnection(boost::asio::io_context& io);

  // Connects (through the proxy when the environment names one), for wss://
  // verifies the server's certificate chain against OpenSSL's default trust and
  // its name against url.host, and runs the WebSocket handshake with the
  // Cookie header when cookie is not empty. No subprotocol, no compression.
  // Everything after the name lookup ends within limit; afterwards a link
  // that acknowledges nothing for about as long fails the connection.
  vncclient::Status Dial(const WsUrl& url, const std::string& cookie,
                         std::chrono::milliseconds limit);

  // Closes the network connection under the WebSocket without a close message.
  void Close();

  // Empty until Dial succeeds.
  std::variant<std::monostate, PlainWs, TlsWs> ws;

 private:
  boost::asio::io_context& io_;
  boost::asio::ssl::context tls_;
};
