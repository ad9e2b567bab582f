/*
 * Opens the WebSocket bridge and keeps the last failure the bridge reports on its link, under a
 * mutex shared with the bridge's thread, so that a later end of the viewer's stream can carry that
 * failure as its cause.
 */
#include "ws_proxy.h"

#include <mutex>
#include <optional>

#include "throw_error.h"

namespace {

std::mutex linkMu;
std::optional<vncclient::Error> linkFailure;

void noteLinkFailure(const vncclient::Error& error) {
  std::lock_guard lock(linkMu);
  linkFailure = error;
}

}  // namespace

vncclient::Result<std::unique_ptr<WsBridge>> wsProxy(const std::string& address,
                                                     const std::string& cookie) {
  return WsBridge::Open(address, cookie, {throwErrorFromTask, noteLinkFailure});
}

vncclient::Error withLinkCause(const vncclient::Error& error) {
  if (error.kind != vncclient::ErrorKind::EndOfStream) return error;
  // The bridge notes the failure before it ends the stream.
  std::lock_guard lock(linkMu);
  // With no failure noted, the end of stream is returned as it came.
  return linkFailure.value_or(error);
}
