#include "ws_proxy.h"

#include "throw_error.h"
#include "ws_bridge.h"

vncclient::Result<std::string> wsProxy(const std::string& address, const std::string& cookie) {
  auto bridge = WsBridge::Open(address, cookie, [](const vncclient::Error& e) { throwError(e); });
  if (!bridge) return bridge.error();
  // The bridge relays until the process ends, which may happen on its own
  // thread (throwError); it is never destroyed, so that no exit path waits
  // for that thread.
  return bridge->release()->Address();
}
