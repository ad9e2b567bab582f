#include "server_requests.h"

#include "vncclient/pseudo_encodings.h"

void ServerRequests::requestLocked(bool incremental) {
  const vncclient::FramebufferSize size = conn_.FramebufferSizeNow();
  (void)conn_.FramebufferUpdateRequest(incremental, 0, 0, size.Width, size.Height);
}

void ServerRequests::enableContinuousLocked() {
  const vncclient::FramebufferSize size = conn_.FramebufferSizeNow();
  (void)conn_.EnableContinuousUpdates(true, 0, 0, size.Width, size.Height);
}

void ServerRequests::First() {
  std::lock_guard lock(mu_);
  requestLocked(false);
}

void ServerRequests::ContinuousUpdatesConfirmed() {
  std::lock_guard lock(mu_);
  // A server sends the confirmation again when it ends continuous updates;
  // the viewer never asks for that, so it enables them once.
  if (continuous_) return;
  continuous_ = true;
  enableContinuousLocked();
  if (wholeWanted_) requestLocked(false);
  wholeWanted_ = false;
}

void ServerRequests::Noted(const vncclient::FramebufferUpdateMessage& update) {
  static const int32_t kDesktopLayout = vncclient::ExtendedDesktopSize().Type();
  std::lock_guard lock(mu_);
  for (const auto& rect : update.Rectangles) {
    if (rect.Enc && rect.Enc->Type() == kDesktopLayout) desktopSize_ = true;
  }
}

void ServerRequests::HandedOn() {
  std::lock_guard lock(mu_);
  if (continuous_) return;
  requestLocked(!wholeWanted_);
  wholeWanted_ = false;
}

void ServerRequests::WholePicture() {
  std::lock_guard lock(mu_);
  // Without continuous updates a request is always outstanding: the answer
  // to it asks for the whole picture next.
  if (continuous_) {
    requestLocked(false);
  } else {
    wholeWanted_ = true;
  }
}

void ServerRequests::Resized(vncclient::FramebufferSize size) {
  std::lock_guard lock(mu_);
  conn_.SetFramebufferSize(size);
  if (desktopSize_) (void)conn_.SetDesktopSize(1, size.Width, size.Height);
  // The server sends continuous updates only for the area last enabled;
  // without them the next request covers the new size by itself.
  if (continuous_) enableContinuousLocked();
}
