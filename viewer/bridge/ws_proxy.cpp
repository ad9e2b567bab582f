#include "ws_proxy.h"

#include <mutex>
#include <optional>

#include "throw_error.h"
#include "ws_bridge.h"

namespace {

std::mutex linkMu;
std::optional<vncclient::Error> linkFailure;

void noteLinkFailure(const vncclient::Error& error) {
  std::lock_guard lock(linkMu);
  linkFailure = error;
}

}  // namespace

vncclient::Result<std::string> wsProxy(const std::string& address, const std::string& cookie) {
  auto bridge = WsBridge::Open(address, cookie,
                               {[](const vncclient::Error& e) { throwError(e); }, noteLinkFailure});
  if (!bridge) return bridge.error();
  // The bridge relays until the process ends, which may happen on its own
  // thread (throwError); it is never destroyed, so that no exit path waits
  // for that thread.
  return bridge->release()->Address();
}

vncclient::Error withLinkCause(const vncclient::Error& error) {
  if (error.kind != vncclient::ErrorKind::EndOfStream) return error;
  // The bridge notes the failure before it ends the stream.
  std::lock_guard lock(linkMu);
  return linkFailure.value_or(error);
}
