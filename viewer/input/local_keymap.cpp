#include "local_keymap.h"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

namespace {

// Names no input method, so Xlib opens none; "none" would still open its
// own, which composes.
constexpr char kNoInputMethod[] = "@im=panoview-none";

// The state's keyboard group (bits 13 and 14) without any modifier.
constexpr unsigned kGroupBits = 0x6000;

}  // namespace

void bypassLocalInputMethod() { setenv("XMODIFIERS", kNoInputMethod, 1); }

void forwardLocalKeyEvents() {
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  // SDL starts its text input with the video, and with it hands each key
  // press to an input method (IBus) first, which keeps dead keys, the
  // Compose key and the letters composed with them to itself.
  SDL_StopTextInput();
}

std::optional<LocalKeyEvent> localKeyEvent(const SDL_SysWMmsg& msg) {
  if (msg.subsystem != SDL_SYSWM_X11) return std::nullopt;
  XEvent event = msg.msg.x11.event;
  if (event.type == KeyRelease) return LocalKeyEvent{false, event.xkey.keycode, {}};
  if (event.type != KeyPress) return std::nullopt;
  // As X clients look a press up, Caps Lock on keys that ignore it included.
  KeySym typed = NoSymbol;
  XLookupString(&event.xkey, nullptr, 0, &typed, nullptr);
  unsigned consumed = 0;
  KeySym named = NoSymbol;
  XkbLookupKeySym(event.xkey.display, event.xkey.keycode, event.xkey.state & kGroupBits, &consumed,
                  &named);
  return LocalKeyEvent{
      true, event.xkey.keycode, {static_cast<uint32_t>(typed), static_cast<uint32_t>(named)}};
}
