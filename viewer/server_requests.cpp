#include "server_requests.h"

#include <cstdio>

#include "vncclient/pseudo_encodings.h"
#include "vncclient/rectangle_painter.h"

namespace {

// The reason in the x of an extended desktop size: the answer to this
// client's own request; its y holds the status.
constexpr uint16_t kAnswerToThisClient = 1;

const char* statusText(uint16_t status) {
  switch (status) {
    case 1:
      return "prohibited";
    case 2:
      return "out of resources";
    case 3:
      return "invalid screen layout";
    case 4:
      return "forwarded";
    default:
      return "unknown";
  }
}

bool largerThan(vncclient::FramebufferSize a, vncclient::FramebufferSize b) {
  return a.Width > b.Width || a.Height > b.Height;
}

}  // namespace

ServerRequests::ServerRequests(vncclient::ClientConn& conn, bool debug)
    : conn_(conn),
      debug_(debug),
      desktop_(conn.FramebufferSizeNow()),
      window_(conn.FramebufferSizeNow()) {}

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
  bool changed = false, grown = false, firstLayout = false;
  for (const auto& rect : update.Rectangles) {
    const int32_t type = rect.Enc ? rect.Enc->Type() : 0;
    if (!vncclient::IsDesktopSizeEncoding(type)) continue;
    if (type == kDesktopLayout) {
      firstLayout = firstLayout || !desktopSize_;
      desktopSize_ = true;
      if (rect.X == kAnswerToThisClient && rect.Y != 0) tellRefusal(rect.Y);
    }
    const vncclient::FramebufferSize size{rect.Width, rect.Height};
    changed = changed || size.Width != desktop_.Width || size.Height != desktop_.Height;
    grown = grown || largerThan(size, desktop_);
    desktop_ = size;
  }
  // A window resized before the server could take a size asks for it now.
  if (firstLayout && (window_.Width != desktop_.Width || window_.Height != desktop_.Height)) {
    (void)conn_.SetDesktopSize(1, window_.Width, window_.Height);
  }
  if (!changed) return;
  // The server sends continuous updates only for the area last enabled.
  if (continuous_) enableContinuousLocked();
  if (!grown) return;
  if (continuous_) {
    requestLocked(false);
  } else {
    wholeWanted_ = true;  // the request that follows this update
  }
}

void ServerRequests::tellRefusal(uint16_t status) const {
  if (!debug_) return;
  std::printf("Desktop size request refused: status %u (%s)\n", unsigned{status},
              statusText(status));
  std::fflush(stdout);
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

void ServerRequests::Resized(vncclient::FramebufferSize window) {
  std::lock_guard lock(mu_);
  if (desktopSize_) (void)conn_.SetDesktopSize(1, window.Width, window.Height);
  // The window lost what it stopped showing; what it shows again is asked
  // for at once, whether or not a request is outstanding: the server may
  // hold that one back until something changes.
  const vncclient::FramebufferSize desktop = conn_.FramebufferSizeNow();
  const bool regained = (window.Width > window_.Width && window_.Width < desktop.Width) ||
                        (window.Height > window_.Height && window_.Height < desktop.Height);
  window_ = window;
  if (regained) requestLocked(false);
}
