#include "keysyms.h"

namespace {

// A run of consecutive SDL key codes that map to consecutive key symbols.
struct KeyRun {
  int32_t firstCode;
  int32_t lastCode;
  uint32_t firstSym;
};

constexpr KeyRun kKeyTable[] = {
    {SDLK_BACKSPACE, SDLK_BACKSPACE, 0xFF08},  // BackSpace
    {SDLK_TAB, SDLK_TAB, 0xFF09},              // Tab
    {SDLK_RETURN, SDLK_RETURN, 0xFF0D},        // Return
    {SDLK_ESCAPE, SDLK_ESCAPE, 0xFF1B},        // Escape
    {SDLK_SPACE, SDLK_SPACE, 0x0020},          // space
    {SDLK_DELETE, SDLK_DELETE, 0xFFFF},        // Delete
    {SDLK_CAPSLOCK, SDLK_CAPSLOCK, 0xFFE5},    // Caps_Lock
    {SDLK_F1, SDLK_F12, 0xFFBE},               // F1..F12
    {SDLK_PRINTSCREEN, SDLK_PRINTSCREEN, 0xFF61},
    {SDLK_SCROLLLOCK, SDLK_SCROLLLOCK, 0xFF14},
    {SDLK_PAUSE, SDLK_PAUSE, 0xFF13},
    {SDLK_INSERT, SDLK_INSERT, 0xFF63},
    {SDLK_HOME, SDLK_HOME, 0xFF50},
    {SDLK_PAGEUP, SDLK_PAGEUP, 0xFF55},  // Prior
    {SDLK_END, SDLK_END, 0xFF57},
    {SDLK_PAGEDOWN, SDLK_PAGEDOWN, 0xFF56},  // Next
    {SDLK_RIGHT, SDLK_RIGHT, 0xFF53},
    {SDLK_LEFT, SDLK_LEFT, 0xFF51},
    {SDLK_DOWN, SDLK_DOWN, 0xFF54},
    {SDLK_UP, SDLK_UP, 0xFF52},
    {SDLK_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR, 0xFF7F},  // Num_Lock
    {SDLK_KP_DIVIDE, SDLK_KP_DIVIDE, 0xFFAF},
    {SDLK_KP_MULTIPLY, SDLK_KP_MULTIPLY, 0xFFAA},
    {SDLK_KP_MINUS, SDLK_KP_MINUS, 0xFFAD},
    {SDLK_KP_PLUS, SDLK_KP_PLUS, 0xFFAB},
    {SDLK_KP_ENTER, SDLK_KP_ENTER, 0xFF8D},
    {SDLK_KP_1, SDLK_KP_9, 0xFFB1},  // KP_1..KP_9
    {SDLK_KP_0, SDLK_KP_0, 0xFFB0},
    {SDLK_KP_PERIOD, SDLK_KP_PERIOD, 0xFFAE},  // KP_Decimal
    {SDLK_KP_EQUALS, SDLK_KP_EQUALS, 0xFFBD},
    {SDLK_F13, SDLK_F15, 0xFFCA},  // F13..F15
    {SDLK_HELP, SDLK_HELP, 0xFF6A},
    {SDLK_SYSREQ, SDLK_SYSREQ, 0xFF15},
    {SDLK_CLEAR, SDLK_CLEAR, 0xFF0B},
    {SDLK_LCTRL, SDLK_LCTRL, 0xFFE3},
    {SDLK_LSHIFT, SDLK_LSHIFT, 0xFFE1},
    {SDLK_LALT, SDLK_LALT, 0xFFE9},
    {SDLK_RCTRL, SDLK_RCTRL, 0xFFE4},
    {SDLK_RSHIFT, SDLK_RSHIFT, 0xFFE2},
    {SDLK_RALT, SDLK_RALT, 0xFFEA},
    {SDLK_MODE, SDLK_MODE, 0xFF7E},  // Mode_switch
};

// What Shift makes of the other keys, as on a US keyboard. The backquote
// key gives the tilde, as that keyboard prints it.
constexpr char kShifted[][2] = {
    {'\'', '"'}, {',', '<'}, {'-', '_'}, {'.', '>'}, {'/', '?'},  {'0', ')'}, {'1', '!'},
    {'2', '@'},  {'3', '#'}, {'4', '$'}, {'5', '%'}, {'6', '^'},  {'7', '&'}, {'8', '*'},
    {'9', '('},  {';', ':'}, {'=', '+'}, {'[', '{'}, {'\\', '|'}, {']', '}'}, {'`', '~'},
};

const KeyRun* findInKeyTable(int32_t code) {
  for (const auto& run : kKeyTable) {
    if (code >= run.firstCode && code <= run.lastCode) return &run;
  }
  return nullptr;
}

// The keypad's digits and decimal key, which Num Lock switches.
bool isKeypadNumber(int32_t code) { return code >= SDLK_KP_1 && code <= SDLK_KP_PERIOD; }

// SDL's own names of keys that type no character (GUI, menu, media). A key
// that SDL cannot name, a dead key among them, has the bare scan code flag.
bool isSdlNamedKey(int32_t code) {
  return (code & SDLK_SCANCODE_MASK) && code != SDLK_SCANCODE_MASK;
}

uint32_t localSym(const SDL_Keysym& key, const LocalKeySyms& local) {
  if (findInKeyTable(key.sym)) return isKeypadNumber(key.sym) ? local.typed : local.named;
  return isSdlNamedKey(key.sym) ? 0 : local.typed;
}

}  // namespace

uint32_t sym2vnc(const SDL_Keysym& key) {
  const int32_t code = key.sym;
  if (const KeyRun* run = findInKeyTable(code)) {
    return run->firstSym + static_cast<uint32_t>(code - run->firstCode);
  }
  if (code < 1 || code > 255) return 0;
  if (code >= 'a' && code <= 'z') {
    return (key.mod & (KMOD_SHIFT | KMOD_CAPS)) ? code - 0x20 : code;
  }
  if (key.mod & KMOD_SHIFT) {
    for (const auto& [plain, shifted] : kShifted) {
      if (code == plain) return static_cast<unsigned char>(shifted);
    }
  }
  return static_cast<uint32_t>(code);
}

uint32_t pressSym(const SDL_Keysym& key, const LocalKeySyms* local) {
  const uint32_t sym = local ? localSym(key, *local) : 0;
  return sym ? sym : sym2vnc(key);
}
