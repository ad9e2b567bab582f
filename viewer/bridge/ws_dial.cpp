/*
 * Dials the WebSocket server. One DialDeadline, whose end is fixed when it is constructed, bounds
 * every step together. The steps run in order: TCP connect, either to the proxy followed by
 * CONNECT to the server's host:port or straight to the server; bounding of unanswered TCP data;
 * then a plain WebSocket handshake, or a TLS handshake followed by the WebSocket handshake. The
 * stream is emplaced into ws, and Close closes its lowest-layer socket.
 */
#include "ws_dial.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/beast/http.hpp>

#include "dial_deadline.h"
#include "http_connect.h"
#include "proxy_env.h"
#include "vncclient/net_conn.h"

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using asio::ip::tcp;
using vncclient::Err;
using vncclient::Status;

namespace {

void closeQuietly(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.close(ignored);
}

Status connectTcp(tcp::socket& socket, const std::string& host, const std::string& port,
                  DialDeadline& deadline) {
  boost::system::error_code ec;
  tcp::resolver resolver(socket.get_executor());
  // The lookup is synchronous; its time still counts against the deadline's end.
  const auto endpoints = resolver.resolve(host, port, ec);
  if (ec) return Err("lookup " + host + ": " + ec.message());
  // async_connect tries each resolved endpoint in turn until one connects.
  ec = deadline.Run([&](auto done) { asio::async_connect(socket, endpoints, std::move(done)); },
                    [&] { closeQuietly(socket); });
  if (ec) return Err("connect " + host + ":" + port + ": " + deadline.Failure(ec));
  socket.set_option(tcp::no_delay(true), ec);  // RFB input events are small and urgent
  return {};
}

// Asks OpenSSL to check the certificate against host during the handshake, and
// names the host to the server (SNI) when it is a name.
Status expectHost(SSL* ssl, const std::string& host) {
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  boost::system::error_code notIp;
  // An IP literal is checked against the certificate's IP entries, and no SNI is sent; only names
  // go through host checking and SNI.
  asio::ip::make_address(host, notIp);
  if (!notIp) {
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) return Err("bad address " + host);
    return {};
  }
  // A wildcard must be a whole label, so "w*.example.com" does not match.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0) != 1 ||
      SSL_set_tlsext_host_name(ssl, host.c_str()) != 1) {
    return Err("bad host name " + host);
  }
  return {};
}

Status tlsHandshake(TlsWs& ws, const std::string& host, DialDeadline& deadline) {
  SSL* ssl = ws.next_layer().native_handle();
  if (Status st = expectHost(ssl, host); !st) return st;
  const auto ec = deadline.Run(
      [&](auto done) { ws.next_layer().async_handshake(asio::ssl::stream_base::client, done); },
      [&] { closeQuietly(boost::beast::get_lowest_layer(ws)); });
  if (!ec) return {};
  std::string text = "tls handshake with " + host + ": " + deadline.Failure(ec);
  // Adds the reason the certificate failed, such as an unknown issuer, to the handshake error.
  const long verify = SSL_get_verify_result(ssl);
  if (verify != X509_V_OK) text += ": " + std::string(X509_verify_cert_error_string(verify));
  return Err(text);
}

template <class Ws>
Status wsHandshake(Ws& ws, const WsUrl& url, const std::string& cookie, DialDeadline& deadline) {
  // The decorator captures the cookie by value, because it runs during the handshake.
  ws.set_option(websocket::stream_base::decorator([cookie](websocket::request_type& req) {
    req.set(boost::beast::http::field::user_agent, "panoview");
    if (!cookie.empty()) req.set(boost::beast::http::field::cookie, cookie);
  }));
  // Zero removes Beast's message size limit.
  ws.read_message_max(0);  // the bridge reads messages in pieces, whatever their size
  ws.auto_fragment(false);
  // Each write becomes one unfragmented binary frame.
  ws.binary(true);
  websocket::response_type res;
  const auto ec =
      deadline.Run([&](auto done) { ws.async_handshake(res, url.authority, url.target, done); },
                   [&] { closeQuietly(boost::beast::get_lowest_layer(ws)); });
  if (!ec) return {};
  std::string text = "websocket handshake: " + deadline.Failure(ec);
  // A result of 0 means no HTTP answer was parsed, so no status is added.
  if (res.result_int() != 0) {
    text += " (HTTP " + std::to_string(res.result_int()) + " " + std::string(res.reason()) + ")";
  }
  return Err(text);
}

}  // namespace

// Server certificates are verified against the system's default CA paths.
WsConnection::WsConnection(asio::io_context& io) : io_(io), tls_(asio::ssl::context::tls_client) {
  tls_.set_default_verify_paths();
  tls_.set_verify_mode(asio::ssl::verify_peer);
}

Status WsConnection::Dial(const WsUrl& url, const std::string& cookie,
                          std::chrono::milliseconds limit) {
  auto proxy = proxyFromEnvironment(url.secure, url.host, url.port);
  if (!proxy) return proxy.error();

  DialDeadline deadline(io_, limit);
  tcp::socket socket(io_);
  if (*proxy) {
    const HttpProxy& p = **proxy;
    if (Status st = connectTcp(socket, p.host, p.port, deadline); !st)
      return vncclient::Wrap("proxy", st.error());
    if (Status st = httpConnect(socket, p, url.hostPort, deadline); !st) {
      return vncclient::Wrap("proxy " + p.host + ":" + p.port, st.error());
    }
  } else if (Status st = connectTcp(socket, url.host, url.port, deadline); !st) {
    return st;
  }
  // A link that goes away without a close fails the WebSocket, as it fails
  // the viewer's own connection.
  (void)vncclient::BoundTcpAnswers(socket.native_handle(), limit);

  if (!url.secure) {
    return wsHandshake(ws.emplace<PlainWs>(std::move(socket)), url, cookie, deadline);
  }
  // The TLS stream takes over the connected socket and shares tls_.
  TlsWs& tls = ws.emplace<TlsWs>(std::move(socket), tls_);
  if (Status st = tlsHandshake(tls, url.host, deadline); !st) return st;
  return wsHandshake(tls, url, cookie, deadline);
}

// Only the socket is closed; no WebSocket close message is sent. Before a dial, ws holds monostate
// and nothing happens.
void WsConnection::Close() {
  std::visit(
      [](auto& s) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(s)>, std::monostate>) {
          boost::system::error_code ec;
          boost::beast::get_lowest_layer(s).close(ec);
        }
      },
      ws);
}
