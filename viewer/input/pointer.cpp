#include "pointer.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr vncclient::ButtonMask kWheelUp = 0x08, kWheelDown = 0x10;
constexpr long long kMostClicksPerMovement = 50;

vncclient::ButtonMask buttonBit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 0x01;
    case SDL_BUTTON_MIDDLE:
      return 0x02;
    case SDL_BUTTON_RIGHT:
      return 0x04;
    default:
      return 0;
  }
}

// The size of the server's desktop, on which every position sent lies.
vncclient::FramebufferSize desktopSize(const ViewerSession& session) {
  return session.conn->FramebufferSizeNow();
}

struct Position {
  int x = 0, y = 0;
};

// A drag goes on outside the window, and SDL reports those positions too;
// the server is given the nearest one on its desktop.
Position onDesktop(const ViewerSession& session, int x, int y) {
  const auto size = desktopSize(session);
  return {std::clamp(x, 0, std::max(size.Width - 1, 0)),
          std::clamp(y, 0, std::max(size.Height - 1, 0))};
}

void sendPointer(ViewerSession& session, int x, int y) {
  const Position at = onDesktop(session, x, y);
  (void)session.conn->PointerEvent(session.pointerButtons, at.x, at.y);
}

}  // namespace

void onMouseButton(ViewerSession& session, const SDL_MouseButtonEvent& event) {
  const auto bit = buttonBit(event.button);
  if (event.state == SDL_PRESSED) {
    session.pointerButtons |= bit;
  } else {
    session.pointerButtons &= ~bit;
  }
  sendPointer(session, event.x, event.y);
}

void onMouseMotion(ViewerSession& session) {
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  sendPointer(session, x, y);
}

void onMouseWheel(ViewerSession& session, const SDL_MouseWheelEvent& event) {
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  const Position at = onDesktop(session, x, y);
  sendWheel(*session.conn, session.pointerButtons, event.y, at.x, at.y, session.options.scroll);
}

void sendWheel(vncclient::ClientConn& conn, vncclient::ButtonMask held, int amount, int x, int y,
               int scroll) {
  if (amount == 0) return;  // a sideways movement scrolls nothing up or down
  const auto button = amount > 0 ? kWheelUp : kWheelDown;
  const long long clicks =
      std::clamp<long long>(std::llabs(amount) * scroll / 100, 1, kMostClicksPerMovement);
  for (long long i = 0; i < clicks; ++i) {
    (void)conn.PointerEvent(held | button, x, y);
    (void)conn.PointerEvent(held, x, y);
  }
}
