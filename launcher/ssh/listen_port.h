// The loopback listening socket of the in-process tunnel: it takes exactly one
// local connection and then stops listening.
#pragma once

#include <cstdint>
#include <memory>

class InterruptibleSocket;

class ListenPort {
 public:
  // A port listening on 127.0.0.1; throws the failure's text when it cannot
  // be set up (what was made so far is closed).
  static std::shared_ptr<ListenPort> Create(uint16_t port);

  ~ListenPort();
  ListenPort(const ListenPort&) = delete;
  ListenPort& operator=(const ListenPort&) = delete;

  // Waits for one client (at most the 10-second receive time-out) and
  // returns its socket, which the caller closes; the listening socket is
  // closed then. Returns -1 when no client came, and keeps listening.
  // `stopper`, when given, can end the wait from another thread.
  int Accept(InterruptibleSocket* stopper = nullptr);

 private:
  ListenPort() = default;
  void Listen(uint16_t port);

  int socket_ = -1;
};
