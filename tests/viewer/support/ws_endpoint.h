// A WebSocket server endpoint for bridge tests, in the test process: it
// accepts one connection (plain or TLS), records the upgrade request, and
// then runs a script of the test on its own thread.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace testsupport {

// The server's end of the accepted WebSocket.
class ServerSide {
 public:
  struct Message {
    bool text;
    std::string payload;
  };
  virtual ~ServerSide() = default;
  // The next whole message; nullopt once the connection has ended.
  virtual std::optional<Message> Read() = 0;
  virtual bool Send(const std::string& payload, bool text) = 0;
  // Sends a close message with code 1000 and waits for the client's end.
  virtual void Close() = 0;
  // Sends a frame of an opcode that WebSocket does not have, as a broken
  // link or proxy may.
  virtual void SendBrokenFrame() = 0;
};

class WsEndpoint {
 public:
  struct Options {
    bool tls = false;
    std::string certFile, keyFile;
    int refuseWith = 0;  // answer the upgrade with this HTTP status instead
  };
  using Script = std::function<void(ServerSide&)>;

  WsEndpoint(Options options, Script script);
  ~WsEndpoint();

  int Port() const { return port_; }
  // "ws://127.0.0.1:<port>/desktop" (wss:// with TLS); host replaces 127.0.0.1.
  std::string Url(const std::string& host = "127.0.0.1") const;
  // Waits until the script has ended (bounded); false on time-out.
  bool Finished(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // The upgrade request's headers (lower-case names), once it has arrived.
  std::optional<std::map<std::string, std::string>> Request() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  bool tls_ = false;
  std::future<void> done_;
};

}  // namespace testsupport
