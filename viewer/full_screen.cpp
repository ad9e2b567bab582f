/*
 * Switches the window in and out of desktop full screen. Under a window manager it asks SDL.
 * Otherwise it saves the windowed place in the session, covers the display by hand, and later
 * restores that place. After a change by hand, the picture is resized and the server is asked for
 * the window's new size.
 */
#include "full_screen.h"

#include "window_manager.h"

namespace {

void placeWindow(ViewerSession& session, const SDL_Rect& place) {
  SDL_SetWindowPosition(session.window, place.x, place.y);
  SDL_SetWindowSize(session.window, place.w, place.h);
  // SDL reports no resize that it was asked for itself.
  int w = 0, h = 0;
  // The size is read back because the window may not have taken the exact size asked for.
  SDL_GetWindowSize(session.window, &w, &h);
  if (session.picture) session.picture->Resize();
  session.requests->Resized({static_cast<uint16_t>(w), static_cast<uint16_t>(h)});
}

}  // namespace

void setFullScreen(ViewerSession& session, bool on) {
  // Leaving a full screen made by hand restores the saved place instead of asking SDL.
  if (!on && session.fullScreenByHand) {
    session.fullScreenByHand = false;
    placeWindow(session, session.windowedPlace);
    return;
  }
  if (!on || fullScreenIsManaged(session.window)) {
    SDL_SetWindowFullscreen(session.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    return;
  }
  SDL_Rect display;
  // When the display's bounds are unknown, the window stays as it is.
  if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(session.window), &display) != 0) return;
  SDL_Rect& windowed = session.windowedPlace;
  // The place is saved before the window moves, so it can be restored later.
  SDL_GetWindowPosition(session.window, &windowed.x, &windowed.y);
  SDL_GetWindowSize(session.window, &windowed.w, &windowed.h);
  session.fullScreenByHand = true;
  placeWindow(session, display);
}
