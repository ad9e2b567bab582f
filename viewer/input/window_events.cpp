#include "window_events.h"

namespace {

// The window's own picture covers what the window system lost; the input
// tests run without one.
void repaint(ViewerSession& session, bool resized) {
  if (!session.picture) return;
  if (resized) {
    session.picture->Resize();
  } else {
    session.picture->ShowAll();
  }
}

}  // namespace

void onWindowEvent(ViewerSession& session, const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_RESIZED:
      // The picture first: the pixels asked for now go into the new size.
      repaint(session, true);
      session.requests->Resized(
          {static_cast<uint16_t>(event.data1), static_cast<uint16_t>(event.data2)});
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      repaint(session, true);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      repaint(session, false);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      repaint(session, false);
      session.requests->WholePicture();
      break;
  }
}
