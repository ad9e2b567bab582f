#include "keyboard.h"

#include "full_screen.h"
#include "keysyms.h"

namespace {

void toggleFullscreen(ViewerSession& session) {
  setFullScreen(session, !session.options.fullscreen);
  session.options.fullscreen = !session.options.fullscreen;
}

}  // namespace

void onKey(ViewerSession& session, const SDL_KeyboardEvent& event) {
  const bool down = event.type == SDL_KEYDOWN;
  if (down && event.keysym.sym == SDLK_RETURN && (event.keysym.mod & KMOD_ALT)) {
    toggleFullscreen(session);
    return;
  }
  (void)session.conn->KeyEvent(sym2vnc(event.keysym), down);
}
