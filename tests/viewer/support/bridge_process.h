// A WebSocket bridge in a child process of its own, in front of a WebSocket
// endpoint there, so that a test can hold the bridge still (stopped) while
// it queues connections on its port, and then let it take them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace testsupport {

class BridgeProcess {
 public:
  // The endpoint sends greeting to the viewer once the bridge relays, and
  // reports the first message that comes up. Address() is empty when the
  // bridge did not open.
  explicit BridgeProcess(const std::string& greeting);
  // Kills the child and reaps it.
  ~BridgeProcess();
  BridgeProcess(const BridgeProcess&) = delete;
  BridgeProcess& operator=(const BridgeProcess&) = delete;

  const std::string& Address() const { return address_; }
  int Port() const;
  // Stops the child and waits until every thread of it is stopped.
  bool Hold();
  void Release();
  // The first message up from the viewer, or "abort: " and the bridge's
  // error; nullopt when neither comes within limit.
  std::optional<std::string> FirstMessageUp(std::chrono::milliseconds limit);

 private:
  pid_t child_ = -1;
  int reports_ = -1;  // the child's lines: the address, then what came up
  std::string address_;
};

}  // namespace testsupport
