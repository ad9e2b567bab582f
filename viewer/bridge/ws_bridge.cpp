#include "ws_bridge.h"

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <vector>

#include "peer_owner.h"
#include "ws_cookie.h"
#include "ws_dial.h"
#include "ws_url.h"

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using asio::awaitable;
using asio::ip::tcp;
using vncclient::Err;
using vncclient::Error;

namespace {

constexpr auto withError = asio::as_tuple(asio::use_awaitable);

// Which side ended first, and how; its end settles what the bridge does.
// The server's link fails where the server's own end (a close message, the
// end of its stream) would have come.
enum class End { none, viewer, server, serverLink };

Error errorOf(const std::string& context, const boost::system::error_code& ec) {
  return Err(context + ": " + ec.message(), vncclient::ErrorKind::IO);
}

}  // namespace

struct WsBridge::State {
  State(Reports reports, std::chrono::milliseconds graceTime)
      : conn(io),
        listener(io),
        local(io),
        grace(io),
        abort(std::move(reports.abort)),
        linkFailed(std::move(reports.linkFailed)),
        graceTime(graceTime) {}

  // The first end closes the other side; every later failure is its echo.
  awaitable<void> end(End side, Error err);
  // Closes both sides, so that no read of the viewer's waits on the bridge,
  // then aborts; what fails after it is its echo.
  void fail(const Error& err);
  void closeAll();

  asio::io_context io;
  WsConnection conn;
  tcp::acceptor listener;
  tcp::socket local;
  asio::steady_timer grace;
  AbortFn abort;
  AbortFn linkFailed;
  std::chrono::milliseconds graceTime;
  End ended = End::none;
  bool stopping = false;  // the bridge is being destroyed, or has failed
};

awaitable<void> WsBridge::State::end(End side, Error err) {
  if (ended != End::none || stopping) co_return;
  ended = side;
  if (side == End::viewer) {
    conn.Close();
    co_return;
  }
  // Told before the viewer can see its stream end, so that it ends as after
  // a failed connection of its own.
  const bool told = side == End::serverLink && linkFailed;
  if (told) linkFailed(err);
  // Only the sending side: closing the socket while the viewer's bytes are
  // still unread would reset the connection, and what is on its way to the
  // viewer would be lost. The copy towards the server reads on to the end.
  boost::system::error_code ignored;
  local.shutdown(tcp::socket::shutdown_send, ignored);
  if (told) co_return;
  // The viewer's reader now sees the end of its stream and ends the process
  // as after any server's end; abort only if that does not happen.
  grace.expires_after(graceTime);
  grace.async_wait([this, err](const boost::system::error_code& ec) {
    if (!ec) fail(err);
  });
}

void WsBridge::State::fail(const Error& err) {
  if (stopping) return;
  stopping = true;
  closeAll();
  abort(err);
}

void WsBridge::State::closeAll() {
  boost::system::error_code ignored;
  grace.cancel();
  listener.close(ignored);
  local.close(ignored);
  conn.Close();
}

namespace {

using State = WsBridge::State;

// Whether a read's error is the server's own end of the WebSocket: its close
// message, or the end of its stream with or without TLS's close. A server
// that ends while the viewer still sends resets the connection instead.
bool serverEnded(const boost::system::error_code& ec) {
  return ec == websocket::error::closed || ec == asio::error::eof ||
         ec == asio::ssl::error::stream_truncated || ec == asio::error::connection_reset;
}

// The read's error; a close message from the server is told by its code.
template <class Ws>
Error wsReadError(const Ws& ws, const boost::system::error_code& ec) {
  if (ec != websocket::error::closed) return errorOf("websocket read", ec);
  const websocket::close_reason& why = ws.reason();
  std::string text = "websocket read: closed by the server with code " + std::to_string(why.code);
  if (!why.reason.empty()) text += " (" + std::string(why.reason.c_str()) + ")";
  return Err(text);
}

// Viewer to server: each read of up to 1024 bytes becomes one binary message.
// Once the server has gone, the viewer's bytes are read and dropped until the
// viewer ends.
template <class Ws>
awaitable<void> tcpToWs(State& s, Ws& ws) {
  std::array<uint8_t, 1024> buf;
  for (;;) {
    auto [rec, n] = co_await s.local.async_read_some(asio::buffer(buf), withError);
    if (rec) {
      co_await s.end(End::viewer, errorOf("read", rec));
      co_return;
    }
    if (s.ended != End::none) continue;
    auto [wec, sent] = co_await ws.async_write(asio::buffer(buf.data(), n), withError);
    if (wec) co_await s.end(End::serverLink, errorOf("websocket write", wec));
  }
}

// Server to viewer: message payloads, read in pieces so that a message of any
// size passes with bounded memory.
template <class Ws>
awaitable<void> wsToTcp(State& s, Ws& ws) {
  std::vector<uint8_t> buf(64 * 1024);
  for (;;) {
    auto [rec, n] = co_await ws.async_read_some(asio::buffer(buf), withError);
    if (rec) {
      co_await s.end(serverEnded(rec) ? End::server : End::serverLink, wsReadError(ws, rec));
      co_return;
    }
    auto [wec, written] =
        co_await asio::async_write(s.local, asio::buffer(buf.data(), n), withError);
    if (wec) {
      co_await s.end(End::viewer, errorOf("write", wec));
      co_return;
    }
  }
}

// A coroutine that ends by an exception has failed in a way the bridge does
// not know: abort with what it says.
auto abortOnException(State& s) {
  return [&s](std::exception_ptr e) {
    if (!e || s.stopping) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      s.fail(Err(std::string("websocket bridge: ") + ex.what()));
    }
  };
}

// Takes the single local connection, starts the pumps and stops listening.
// Another user's connection is closed at once: the port is open to every
// local user, and only the viewer may take the server's stream.
awaitable<void> wsAccept(State& s) {
  boost::system::error_code ignored;
  for (;;) {
    auto [ec, local] = co_await s.listener.async_accept(withError);
    if (ec) {
      s.fail(errorOf("accept", ec));
      co_return;
    }
    boost::system::error_code peerEc, selfEc;
    const auto peer = local.remote_endpoint(peerEc);
    const auto self = s.listener.local_endpoint(selfEc);
    if (!peerEc && !selfEc && peerIsThisUser(peer, self)) {
      s.local = std::move(local);
      break;
    }
    local.close(ignored);
  }
  s.local.set_option(tcp::no_delay(true), ignored);
  std::visit(
      [&s](auto& ws) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(ws)>, std::monostate>) {
          asio::co_spawn(s.io, tcpToWs(s, ws), abortOnException(s));
          asio::co_spawn(s.io, wsToTcp(s, ws), abortOnException(s));
        }
      },
      s.conn.ws);
  s.listener.close(ignored);
}

vncclient::Status listenLoopback(tcp::acceptor& listener) {
  boost::system::error_code ec;
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  listener.open(loopback.protocol(), ec);
  if (!ec) listener.bind(loopback, ec);
  if (!ec) listener.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return errorOf("listen tcp 127.0.0.1:0", ec);
  return {};
}

}  // namespace

vncclient::Result<std::unique_ptr<WsBridge>> WsBridge::Open(const std::string& address,
                                                            const std::string& cookie,
                                                            Reports reports,
                                                            std::chrono::milliseconds grace,
                                                            std::chrono::milliseconds answerLimit) {
  auto url = parseWsUrl(address);
  if (!url) return url.error();
  auto header = cookieHeader(cookie, url->secure);
  if (!header) return header.error();

  auto state = std::make_unique<State>(std::move(reports), grace);
  if (auto st = state->conn.Dial(*url, *header, answerLimit); !st) {
    return vncclient::Wrap("websocket dial " + address, st.error());
  }
  if (auto st = listenLoopback(state->listener); !st) return st.error();
  State& s = *state;
  asio::co_spawn(s.io, wsAccept(s), abortOnException(s));
  return std::unique_ptr<WsBridge>(new WsBridge(std::move(state)));
}

WsBridge::WsBridge(std::unique_ptr<State> state)
    : state_(std::move(state)),
      address_("127.0.0.1:" + std::to_string(state_->listener.local_endpoint().port())),
      thread_([s = state_.get()] { s->io.run(); }) {}

WsBridge::~WsBridge() {
  asio::post(state_->io, [s = state_.get()] {
    s->stopping = true;
    s->closeAll();
  });
  thread_.join();
}
