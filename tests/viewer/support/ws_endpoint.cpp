/*
 * Serves one WebSocket connection on a loopback port picked by the kernel, all on a thread started
 * by the constructor. That thread accepts one connection, optionally completes a TLS handshake,
 * then reads the HTTP upgrade request and records its headers. It then either refuses with the
 * given status or accepts and runs the test's script against a ServerSide wrapper. After the
 * script it fulfils the done promise that Finished waits on, and keeps the connection open until
 * the destructor releases it and shuts the sockets down.
 */
#include "ws_endpoint.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <mutex>

namespace testsupport {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using asio::ip::tcp;

namespace {

// Adapts a Beast WebSocket stream, plain or TLS, to ServerSide. It holds a reference, so the
// stream must outlive it, as it does within serve.
template <class Ws>
class ServerSideOf : public ServerSide {
 public:
  explicit ServerSideOf(Ws& ws) : ws_(ws) {}
  std::optional<Message> Read() override {
    beast::flat_buffer buf;
    beast::error_code ec;
    ws_.read(buf, ec);
    if (ec) return std::nullopt;
    return Message{ws_.got_text(), beast::buffers_to_string(buf.data())};
  }
  bool Send(const std::string& payload, bool text) override {
    // Sets whether the next write goes out as a text or a binary message.
    ws_.text(text);
    beast::error_code ec;
    ws_.write(asio::buffer(payload), ec);
    return !ec;
  }
  void Close() override {
    beast::error_code ec;
    ws_.close(websocket::close_code::normal, ec);
  }
  void SendBrokenFrame() override {
    const unsigned char frame[] = {0x8F, 0x00};  // final, opcode 15, empty
    beast::error_code ec;
    // Written to the layer under the WebSocket stream, so Beast's own framing and checks are
    // bypassed.
    asio::write(ws_.next_layer(), asio::buffer(frame), ec);
  }

 private:
  Ws& ws_;
};

}  // namespace

struct WsEndpoint::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  asio::ssl::context tls{asio::ssl::context::tls_server};
  // Atomic because the destructor reads it on the test's thread while run sets it on the
  // endpoint's thread.
  std::atomic<int> connFd{-1};
  // Guards request and release, which both threads use.
  mutable std::mutex mu;
  std::condition_variable released;
  bool release = false;
  std::optional<std::map<std::string, std::string>> request;
  std::thread thread;

  // Takes the upgrade request; false when the connection is refused or fails.
  template <class Stream>
  bool upgrade(Stream& stream, websocket::stream<Stream&>& ws, const Options& o) {
    beast::flat_buffer buf;
    http::request<http::string_body> req;
    beast::error_code ec;
    http::read(stream, buf, req, ec);
    if (ec) return false;
    std::map<std::string, std::string> fields;
    for (const auto& f : req) {
      std::string name(f.name_string());
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      std::string& v = fields[name];
      // Names are lower-cased, and repeated fields are joined with a newline, so two Cookie fields
      // "a" and "b" give "a\nb" under "cookie".
      v += (v.empty() ? "" : "\n") + std::string(f.value());
    }
    {
      std::lock_guard lock(mu);
      // Recorded before any refusal, so Request shows the headers even when the upgrade is
      // refused.
      request = std::move(fields);
    }
    if (o.refuseWith != 0) {
      // The 11 is HTTP/1.1.
      http::response<http::string_body> res{static_cast<http::status>(o.refuseWith), 11};
      res.body() = "refused";
      res.prepare_payload();
      http::write(stream, res, ec);
      return false;
    }
    ws.accept(req, ec);
    return !ec;
  }

  template <class Stream>
  void serve(Stream& stream, const Options& o, const Script& script, std::promise<void>& done) {
    websocket::stream<Stream&> ws(stream);
    if (upgrade(stream, ws, o)) {
      ServerSideOf<websocket::stream<Stream&>> side(ws);
      script(side);
    }
    // done is set even when the upgrade fails, so Finished does not wait out its limit. The wait
    // after it keeps ws and the socket alive until the destructor releases them.
    done.set_value();
    std::unique_lock lock(mu);
    released.wait(lock, [&] { return release; });
  }

  void run(Options o, Script script, std::promise<void> done) {
    beast::error_code ec;
    tcp::socket sock(io);
    acceptor.accept(sock, ec);
    if (ec) return done.set_value();
    connFd = sock.native_handle();
    if (!o.tls) return serve(sock, o, script, done);
    asio::ssl::stream<tcp::socket&> tlsStream(sock, tls);
    tlsStream.handshake(asio::ssl::stream_base::server, ec);
    if (ec) {
      done.set_value();
      return;
    }
    serve(tlsStream, o, script, done);
  }
};

WsEndpoint::WsEndpoint(Options options, Script script)
    : impl_(std::make_unique<Impl>()), tls_(options.tls) {
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  impl_->acceptor.open(loopback.protocol());
  impl_->acceptor.bind(loopback);
  impl_->acceptor.listen();
  port_ = impl_->acceptor.local_endpoint().port();
  if (options.tls) {
    impl_->tls.use_certificate_chain_file(options.certFile);
    impl_->tls.use_private_key_file(options.keyFile, asio::ssl::context::pem);
  }
  std::promise<void> done;
  done_ = done.get_future();
  impl_->thread =
      std::thread(&Impl::run, impl_.get(), std::move(options), std::move(script), std::move(done));
}

WsEndpoint::~WsEndpoint() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->release = true;
  }
  impl_->released.notify_all();
  // Wakes a thread blocked in accept or read.
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  if (impl_->connFd != -1) ::shutdown(impl_->connFd, SHUT_RDWR);
  impl_->thread.join();
}

std::string WsEndpoint::Url(const std::string& host) const {
  return std::string(tls_ ? "wss://" : "ws://") + host + ":" + std::to_string(port_) + "/desktop";
}

bool WsEndpoint::Finished(std::chrono::milliseconds limit) {
  return done_.wait_for(limit) == std::future_status::ready;
}

std::optional<std::map<std::string, std::string>> WsEndpoint::Request() const {
  std::lock_guard lock(impl_->mu);
  // Returns a copy taken under the lock, since the endpoint's thread may set it at any time.
  return impl_->request;
}

}  // namespace testsupport
