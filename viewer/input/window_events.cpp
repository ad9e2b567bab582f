#include "window_events.h"

void onWindowEvent(ViewerSession& session, const SDL_WindowEvent& event) {
  auto& conn = *session.conn;
  switch (event.event) {
    case SDL_WINDOWEVENT_RESIZED:
      conn.FramebufferWidth = static_cast<uint16_t>(event.data1);
      conn.FramebufferHeight = static_cast<uint16_t>(event.data2);
      session.requests->DesktopSize();
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      session.requests->WholePicture();
      break;
  }
}
