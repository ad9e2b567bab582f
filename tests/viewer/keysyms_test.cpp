#include "input/keysyms.h"

#include <gtest/gtest.h>

namespace {

struct KeyCase {
  int32_t code;
  uint16_t mod;
  uint32_t sym;
};

constexpr uint16_t kShiftL = 0x0001, kShiftR = 0x0002, kAltL = 0x0100, kCaps = 0x2000,
                   kNum = 0x1000;

TEST(Sym2vnc, MapsKeysAndModifiers) {
  const KeyCase cases[] = {
      // Letters: Shift, either Caps Lock or both give the capital.
      {'a', 0, 0x61},
      {'a', kShiftL, 0x41},
      {'a', kCaps, 0x41},
      {'z', kShiftR | kCaps, 0x5A},
      {'q', kAltL, 0x71},
      // Digits and punctuation: Shift only, Caps Lock changes nothing.
      {'1', 0, 0x31},
      {'1', kShiftL, 0x21},
      {'1', kCaps, 0x31},
      {';', kShiftR, 0x3A},
      {'\'', kShiftL, 0x22},
      {'\\', kShiftL, 0x7C},
      {']', kShiftR, 0x7D},
      {'`', kShiftL, 0x7E},
      {'`', 0, 0x60},
      {' ', kShiftL, 0x20},  // space is in the key table, unaffected by Shift
      // The key table, whatever the modifiers.
      {0x0D, kAltL, 0xFF0D},
      {0x08, 0, 0xFF08},
      {0x1B, 0, 0xFF1B},
      {0x7F, kShiftL, 0xFFFF},
      {0x40000039, 0, 0xFFE5},
      {0x4000003A, 0, 0xFFBE},  // F1
      {0x40000045, 0, 0xFFC9},  // F12
      {0x40000068, 0, 0xFFCA},  // F13
      {0x4000006A, 0, 0xFFCC},  // F15
      {0x4000004B, 0, 0xFF55},  // Page Up
      {0x4000004E, 0, 0xFF56},  // Page Down
      {0x40000050, 0, 0xFF51},  // Left
      {0x4000005D, 0, 0xFFB5},  // keypad 5
      {0x4000005D, kNum, 0xFFB5},
      {0x40000062, 0, 0xFFB0},  // keypad 0
      {0x40000063, 0, 0xFFAE},
      {0x40000067, 0, 0xFFBD},
      {0x40000058, 0, 0xFF8D},
      {0x4000009A, 0, 0xFF15},
      {0x4000009C, 0, 0xFF0B},
      {0x400000E1, 0, 0xFFE1},
      {0x400000E5, 0, 0xFFE2},
      {0x400000E6, 0, 0xFFEA},
      {0x40000101, 0, 0xFF7E},
      // No key symbol: GUI, menu, media keys, characters beyond Latin-1.
      {0x400000E3, 0, 0},  // left GUI
      {0x40000065, 0, 0},  // application (menu)
      {0x40000064, 0, 0},  // a keypad key outside the table
      {0x20AC, 0, 0},
      {0, 0, 0},
      {-5, 0, 0},
      // Latin-1 characters are their own key symbols.
      {0xE9, 0, 0xE9},
      {0xE9, kShiftL, 0xE9},
  };
  for (const auto& c : cases) {
    SDL_Keysym key{};
    key.sym = c.code;
    key.mod = c.mod;
    EXPECT_EQ(sym2vnc(key), c.sym) << std::hex << "code 0x" << c.code << " mod 0x" << c.mod;
  }
}

}  // namespace
