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

}  // namespace

void onMouseButton(ViewerSession& session, const SDL_MouseButtonEvent& event) {
  const auto bit = buttonBit(event.button);
  if (event.state == SDL_PRESSED) {
    session.pointerButtons |= bit;
  } else {
    session.pointerButtons &= ~bit;
  }
  (void)session.conn->PointerEvent(session.pointerButtons, event.x, event.y);
}

void onMouseMotion(ViewerSession& session) {
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  (void)session.conn->PointerEvent(session.pointerButtons, x, y);
}

void onMouseWheel(ViewerSession& session, const SDL_MouseWheelEvent& event) {
  int x = 0, y = 0;
  SDL_GetMouseState(&x, &y);
  sendWheel(*session.conn, session.pointerButtons, event.y, x, y, session.options.scroll);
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
