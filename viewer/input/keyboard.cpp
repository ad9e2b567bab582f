#include "keyboard.h"

#include <utility>

#include "full_screen.h"
#include "keysyms.h"

namespace {

void toggleFullscreen(ViewerSession& session) {
  setFullScreen(session, !session.options.fullscreen);
  session.options.fullscreen = !session.options.fullscreen;
}

// A repeat sends the symbol held, unless the local map types another now:
// SDL takes a release that a press of the same key follows at once for a
// repeat, so that press is a new one, and the held symbol goes up first.
uint32_t pressedSym(ViewerSession& session, const SDL_KeyboardEvent& event,
                    const std::optional<LocalKeySyms>& local) {
  auto& keys = session.keys;
  const uint32_t sym = pressSym(event.keysym, local ? &*local : nullptr);
  const auto held = keys.held.find(event.keysym.scancode);
  if (event.repeat && held != keys.held.end()) {
    if (!local || held->second == sym) return held->second;
    (void)session.conn->KeyEvent(held->second, false);
  }
  return keys.held[event.keysym.scancode] = sym;
}

// A key whose press was not sent (it went down before the window had the
// focus, or it was the Return of Alt+Return) is released as sym2vnc names it.
uint32_t releasedSym(KeyState& keys, const SDL_Keysym& key) {
  const auto held = keys.held.find(key.scancode);
  if (held == keys.held.end()) return sym2vnc(key);
  const uint32_t sym = held->second;
  keys.held.erase(held);
  return sym;
}

// SDL queues its key event for an X key press right behind the forwarded X
// event, and none for a key code that it does not know.
bool sdlReportsPress() {
  SDL_Event next;
  return SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_SYSWMEVENT, SDL_KEYUP) == 1 &&
         next.type == SDL_KEYDOWN;
}

}  // namespace

void onKey(ViewerSession& session, const SDL_KeyboardEvent& event) {
  const auto local = std::exchange(session.keys.pendingPress, std::nullopt);
  const bool down = event.type == SDL_KEYDOWN;
  if (down && event.keysym.sym == SDLK_RETURN && (event.keysym.mod & KMOD_ALT)) {
    toggleFullscreen(session);
    return;
  }
  const uint32_t sym =
      down ? pressedSym(session, event, local) : releasedSym(session.keys, event.keysym);
  (void)session.conn->KeyEvent(sym, down);
}

void onWindowSystemEvent(ViewerSession& session, const SDL_SysWMmsg& msg) {
  const auto key = localKeyEvent(msg);
  if (key) onLocalKey(session, *key, key->down && sdlReportsPress());
}

void onLocalKey(ViewerSession& session, const LocalKeyEvent& key, bool reportedBySdl) {
  if (reportedBySdl) {
    session.keys.pendingPress = key.syms;
    return;
  }
  auto& held = session.keys.heldUnknownToSdl;
  if (key.down) {
    if (!key.syms.typed) return;
    held[key.code] = key.syms.typed;
    (void)session.conn->KeyEvent(key.syms.typed, true);
  } else if (const auto pressed = held.find(key.code); pressed != held.end()) {
    (void)session.conn->KeyEvent(pressed->second, false);
    held.erase(pressed);
  }
}
