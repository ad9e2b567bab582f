// The WebSocket bridge: a WebSocket connection to the server, relayed to the
// first TCP connection on a loopback port of its own. The viewer then speaks
// RFB to that port as to any server; the bridge adds no framing.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "vncclient/result.h"

class WsBridge {
 public:
  // Called once, on the bridge's own thread, when the bridge fails.
  using AbortFn = std::function<void(const vncclient::Error&)>;
  // What the bridge tells its owner. linkFailed, when given, is called once,
  // on the bridge's own thread, when the WebSocket fails rather than ends
  // (a link that answers nothing, broken framing), before the viewer's side is
  // ended; the bridge then leaves the end to the viewer and never aborts
  // for it.
  struct Reports {
    Reports(AbortFn abort, AbortFn linkFailed = {})
        : abort(std::move(abort)), linkFailed(std::move(linkFailed)) {}
    AbortFn abort;
    AbortFn linkFailed;
  };

  // Dials address (a ws:// or wss:// URL) with the cookie option's text,
  // listens on 127.0.0.1 with a port of the system's choice, and relays
  // between the WebSocket and the first connection there from a socket of
  // this process's user (others are closed at once): each chunk of up to
  // 1024 bytes from the local side goes up as one binary message; every
  // message from the server, text or binary, goes down as it is.
  //
  // When the local side ends, the bridge closes the WebSocket and leaves the
  // end to the viewer, which closed it. When the WebSocket ends or fails, the
  // bridge ends its sending side of the local connection, so that the viewer
  // sees the end of its stream after every byte before it, reads and drops
  // what the viewer still sends, and calls abort after grace unless the
  // process has ended by then (a failure told to linkFailed excepted).
  // Any other failure closes both sides and calls abort at once. The dial
  // fails when the server or the proxy has not answered within answerLimit,
  // and so does the WebSocket later when the server's link acknowledges
  // nothing for about as long.
  static vncclient::Result<std::unique_ptr<WsBridge>> Open(
      const std::string& address, const std::string& cookie, Reports reports,
      std::chrono::milliseconds grace = std::chrono::seconds(3),
      std::chrono::milliseconds answerLimit = std::chrono::seconds(30));

  WsBridge(const WsBridge&) = delete;
  WsBridge& operator=(const WsBridge&) = delete;
  // Closes both sides and waits for the bridge's thread.
  ~WsBridge();

  // "127.0.0.1:<port>", the address to connect to.
  const std::string& Address() const { return address_; }

  struct State;

 private:
  explicit WsBridge(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
  std::string address_;
  std::thread thread_;
};
