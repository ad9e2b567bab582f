#include "window_events.h"

#include "window_place.h"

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

// The window opens within the screen, but a window manager's frame comes
// later, around it; once it is known, it is fitted in as well.
void fitFrame(ViewerSession& session) {
  if (SDL_GetWindowFlags(session.window) & SDL_WINDOW_FULLSCREEN) return;
  bool resized = false;
  session.frameFitted = fitFrameToScreen(session.window, resized);
  if (!resized) return;
  // SDL reports no resize that it was asked for itself.
  int w = 0, h = 0;
  SDL_GetWindowSize(session.window, &w, &h);
  repaint(session, true);
  session.requests->Resized({static_cast<uint16_t>(w), static_cast<uint16_t>(h)});
}

}  // namespace

void onWindowEvent(ViewerSession& session, const SDL_WindowEvent& event) {
  if (!session.frameFitted) fitFrame(session);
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
