// Keyboard, pointer, wheel and window events in, RFB messages out.
#include <gtest/gtest.h>

#include "input/keyboard.h"
#include "input/pointer.h"
#include "input/window_events.h"
#include "vncclient/pseudo_encodings.h"
#include "vncclient/test_support.h"

namespace {

using vncclient::test::Bytes;
using vncclient::test::Wire;

class InputEvents : public ::testing::Test {
 protected:
  InputEvents()
      : conn(std::make_shared<vncclient::ClientConn>(server.ClientEnd(),
                                                     std::make_shared<vncclient::ClientConfig>())),
        requests((conn->SetFramebufferSize({800, 600}), std::make_shared<ServerRequests>(*conn))),
        session(conn, options, nullptr, nullptr, nullptr, requests) {}

  // What the viewer sent, up to a marker message sent after it: so that
  // "nothing" is a result too.
  Bytes sent() {
    (void)conn->KeyEvent(0xC0FFEE, true);
    const Bytes marker = key(0xC0FFEE, true);
    Bytes out;
    while (out.size() < marker.size() ||
           !std::equal(marker.begin(), marker.end(), out.end() - marker.size())) {
      const Bytes more = server.Receive(1);
      if (more.empty()) break;
      out.insert(out.end(), more.begin(), more.end());
    }
    EXPECT_GE(out.size(), marker.size());
    out.resize(out.size() - std::min(out.size(), marker.size()));
    return out;
  }
  static Bytes key(uint32_t sym, bool down) { return Wire().U8(4).U8(down).U16(0).U32(sym); }
  static Bytes pointer(uint8_t mask, uint16_t x, uint16_t y) {
    return Wire().U8(5).U8(mask).U16(x).U16(y);
  }
  static Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  void press(SDL_Keycode sym, uint16_t mod, bool down, uint8_t repeat = 0) {
    SDL_KeyboardEvent e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.repeat = repeat;
    e.keysym.sym = sym;
    e.keysym.mod = mod;
    // A scan code of its own for each key: keys are told apart by it.
    e.keysym.scancode = static_cast<SDL_Scancode>(sym & 0x1FF);
    onKey(session, e);
  }
  void button(uint8_t which, bool down, int x, int y) {
    SDL_MouseButtonEvent e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button = which;
    e.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.x = x;
    e.y = y;
    onMouseButton(session, e);
  }

  static SDL_WindowEvent windowEvent(uint8_t sub, int w = 0, int h = 0) {
    SDL_WindowEvent e{};
    e.type = SDL_WINDOWEVENT;
    e.event = sub;
    e.data1 = w;
    e.data2 = h;
    return e;
  }
  // An update of one desktop-size rectangle as the reader hands it on, the
  // connection's size already the new one.
  void serverSize(uint16_t w, uint16_t h, uint16_t reason = 0, uint16_t status = 0) {
    if (status == 0) conn->SetFramebufferSize({w, h});
    vncclient::FramebufferUpdateMessage layout;
    layout.Rectangles.resize(1);
    layout.Rectangles[0] = {reason, status, w, h,
                            std::make_unique<vncclient::ExtendedDesktopSize>()};
    requests->Noted(layout);
  }
  static Bytes request(bool incremental, uint16_t w, uint16_t h) {
    return Wire().U8(3).U8(incremental).U16(0).U16(0).U16(w).U16(h);
  }
  static Bytes area(uint16_t w, uint16_t h) {
    return Wire().U8(150).U8(1).U16(0).U16(0).U16(w).U16(h);
  }

  vncclient::test::ScriptedServer server;
  std::shared_ptr<vncclient::ClientConn> conn;
  Options options;
  std::shared_ptr<ServerRequests> requests;
  ViewerSession session;
};

TEST_F(InputEvents, KeysAndAltReturn) {
  press(SDLK_LSHIFT, KMOD_LSHIFT, true);
  press(SDLK_a, KMOD_LSHIFT, true);
  press(SDLK_a, KMOD_LSHIFT, false);
  EXPECT_EQ(sent(), join({key(0xFFE1, true), key(0x41, true), key(0x41, false)}));

  // Alt+Return: Alt down, no Return press, Return up, Alt up; the mode flips.
  press(SDLK_LALT, 0, true);
  press(SDLK_RETURN, KMOD_LALT, true);
  press(SDLK_RETURN, KMOD_LALT, false);
  press(SDLK_LALT, KMOD_LALT, false);
  EXPECT_EQ(sent(), join({key(0xFFE9, true), key(0xFF0D, false), key(0xFFE9, false)}));
  EXPECT_TRUE(options.fullscreen);
  press(SDLK_RETURN, KMOD_RALT, true);
  EXPECT_FALSE(options.fullscreen);

  press(SDLK_LGUI, 0, true);
  press(SDLK_RETURN, 0, true);
  EXPECT_EQ(sent(), join({key(0, true), key(0xFF0D, true)}));
}

// Whatever the modifiers are when a key repeats or is let go, the server gets
// the symbol of its press.
TEST_F(InputEvents, KeysReleasedAsPressed) {
  press(SDLK_LSHIFT, KMOD_LSHIFT, true);
  press(SDLK_1, KMOD_LSHIFT, true);
  press(SDLK_LSHIFT, 0, false);
  press(SDLK_1, 0, true, 1);
  press(SDLK_1, 0, false);
  EXPECT_EQ(sent(), join({key(0xFFE1, true), key(0x21, true), key(0xFFE1, false), key(0x21, true),
                          key(0x21, false)}));

  press(SDLK_1, 0, true);
  press(SDLK_RSHIFT, KMOD_RSHIFT, true);
  press(SDLK_1, KMOD_RSHIFT, false);
  press(SDLK_RSHIFT, 0, false);
  EXPECT_EQ(sent(),
            join({key(0x31, true), key(0xFFE2, true), key(0x31, false), key(0xFFE2, false)}));
}

// SDL reports a press that follows a release of the same key at once as a
// repeat, the release dropped: where the local map types another symbol
// than the one held, that press is a new one.
TEST_F(InputEvents, ARepeatThatTypesAnotherSymbolIsANewPress) {
  const auto pressMapped = [&](SDL_Keycode sym, uint16_t mod, LocalKeySyms local, uint8_t repeat) {
    onLocalKey(session, {true, 38, local}, true);
    press(sym, mod, true, repeat);
  };
  pressMapped(SDLK_a, 0, {'a', 'a'}, 0);
  pressMapped(SDLK_a, 0, {'a', 'a'}, 1);
  press(SDLK_LSHIFT, KMOD_LSHIFT, true);
  pressMapped(SDLK_a, KMOD_LSHIFT, {'A', 'a'}, 1);
  press(SDLK_a, KMOD_LSHIFT, false);
  EXPECT_EQ(sent(), join({key('a', true), key('a', true), key(0xFFE1, true), key('a', false),
                          key('A', true), key('A', false)}));
}

// A key that SDL does not know (a typing tool's spare key code, Linefeed)
// goes out from its X events, as the local map types it; a press that SDL
// reports waits for SDL's event, which takes the map's word.
TEST_F(InputEvents, KeysUnknownToSdlGoOutFromTheirXEvents) {
  onLocalKey(session, {true, 200, {0xEF, 0xEF}}, false);
  onLocalKey(session, {true, 109, {0xFF0A, 0xFF0A}}, false);
  onLocalKey(session, {false, 200, {}}, false);
  onLocalKey(session, {false, 109, {}}, false);
  onLocalKey(session, {false, 201, {}}, false);  // never pressed
  onLocalKey(session, {true, 202, {}}, false);   // no symbol on the map
  onLocalKey(session, {false, 202, {}}, false);
  EXPECT_EQ(sent(),
            join({key(0xEF, true), key(0xFF0A, true), key(0xEF, false), key(0xFF0A, false)}));

  onLocalKey(session, {true, 38, {0x1A3, 0x1A3}}, true);
  EXPECT_EQ(sent(), Bytes{});
  press(SDLK_l, 0, true);
  onLocalKey(session, {false, 38, {}}, false);
  press(SDLK_l, 0, false);
  EXPECT_EQ(sent(), join({key(0x1A3, true), key(0x1A3, false)}));
}

TEST_F(InputEvents, ButtonsKeepTheirMask) {
  button(SDL_BUTTON_LEFT, true, 10, 20);
  button(SDL_BUTTON_RIGHT, true, 11, 21);
  button(SDL_BUTTON_X1, true, 12, 22);  // a side button: mask unchanged
  button(SDL_BUTTON_LEFT, false, 13, 23);
  button(SDL_BUTTON_MIDDLE, true, 14, 24);
  EXPECT_EQ(sent(), join({pointer(0x01, 10, 20), pointer(0x05, 11, 21), pointer(0x05, 12, 22),
                          pointer(0x04, 13, 23), pointer(0x06, 14, 24)}));
  EXPECT_EQ(session.pointerButtons, 0x06);
}

TEST_F(InputEvents, WheelClicksAtThePointer) {
  struct Case {
    uint8_t held;
    int amount, scroll;
    Bytes want;
  };
  const Bytes up = join({pointer(0x08, 200, 300), pointer(0x00, 200, 300)});
  const Bytes down = join({pointer(0x10, 200, 300), pointer(0x00, 200, 300)});
  Bytes fifty;
  for (int i = 0; i < 50; ++i) fifty = join({fifty, up});
  const Case cases[] = {
      {0, 1, 100, up},
      {0, -1, 100, down},
      {0, -2, 100, join({down, down})},
      {0x01, 1, 100, join({pointer(0x09, 200, 300), pointer(0x01, 200, 300)})},
      {0, 1, 250, join({up, up})},  // scroll is the percentage of clicks per step
      {0, 1, 10, up},               // never less than one
      {0, 1, 0, up},
      {0, 3, 1000000, fifty},  // nor more than fifty
      {0, 0, 100, {}},         // sideways only
  };
  for (const auto& c : cases) {
    sendWheel(*conn, c.held, c.amount, 200, 300, c.scroll);
    EXPECT_EQ(sent(), c.want) << "amount " << c.amount << " scroll " << c.scroll;
  }
}

// A server that has shown neither continuous updates nor its desktop layout
// gets no desktop size, and the whole picture only as the next request, once
// the outstanding one is answered. Every request covers the server's desktop,
// whatever the window's size.
TEST_F(InputEvents, WindowChangesSendOnlyWhatTheServerSupports) {
  onWindowEvent(session, windowEvent(SDL_WINDOWEVENT_RESIZED, 1280, 720));
  EXPECT_EQ(conn->FramebufferSizeNow().Width, 800);
  EXPECT_EQ(conn->FramebufferSizeNow().Height, 600);
  EXPECT_EQ(sent(), Bytes{});
  onWindowEvent(session, windowEvent(SDL_WINDOWEVENT_MAXIMIZED));
  EXPECT_EQ(sent(), Bytes{});
  requests->HandedOn();
  EXPECT_EQ(sent(), request(false, 800, 600));
  requests->HandedOn();
  EXPECT_EQ(sent(), request(true, 800, 600));
  // Continuous updates confirmed only now cover the desktop as it is now.
  requests->ContinuousUpdatesConfirmed();
  EXPECT_EQ(sent(), area(800, 600));
}

// A window that grows again over part of the desktop that it had stopped
// showing asks for the whole desktop at once, with or without continuous
// updates; growing beyond the desktop asks for nothing.
TEST_F(InputEvents, AWindowGrownOverWhatItHadLostAsksForItWhole) {
  for (const bool continuous : {false, true}) {
    if (continuous) {
      requests->ContinuousUpdatesConfirmed();
      EXPECT_EQ(sent(), area(800, 600));
    }
    onWindowEvent(session, windowEvent(SDL_WINDOWEVENT_RESIZED, 640, 600));
    EXPECT_EQ(sent(), Bytes{});
    onWindowEvent(session, windowEvent(SDL_WINDOWEVENT_RESIZED, 700, 600));
    EXPECT_EQ(sent(), request(false, 800, 600)) << continuous;
    onWindowEvent(session, windowEvent(SDL_WINDOWEVENT_RESIZED, 700, 500));
    onWindowEvent(session, windowEvent(SDL_WINDOWEVENT_RESIZED, 1000, 900));
    EXPECT_EQ(sent(), request(false, 800, 600)) << continuous;
    onWindowEvent(session, windowEvent(SDL_WINDOWEVENT_RESIZED, 1100, 1000));
    EXPECT_EQ(sent(), Bytes{});
  }
}

TEST_F(InputEvents, ResizeAsksForTheDesktopSizeAndTheServersAnswerSetsIt) {
  serverSize(800, 600);
  requests->ContinuousUpdatesConfirmed();
  EXPECT_EQ(sent(), area(800, 600));

  onWindowEvent(session, windowEvent(SDL_WINDOWEVENT_RESIZED, 1280, 720));
  const Bytes desktopSize = Wire()
                                .U8(251)
                                .U8(0)
                                .U16(1280)
                                .U16(720)
                                .U8(1)
                                .U8(0)
                                .U32(0)
                                .U16(0)
                                .U16(0)
                                .U16(1280)
                                .U16(720)
                                .U32(0);
  // Until the server answers, updates keep to its desktop.
  EXPECT_EQ(sent(), desktopSize);
  for (auto sub : {SDL_WINDOWEVENT_MAXIMIZED, SDL_WINDOWEVENT_RESTORED}) {
    onWindowEvent(session, windowEvent(sub));
    EXPECT_EQ(sent(), request(false, 800, 600));
  }
  // A refusal changes nothing; the accepted size moves continuous updates
  // and, being larger, is asked for whole.
  serverSize(800, 600, 1, 1);
  EXPECT_EQ(sent(), Bytes{});
  serverSize(1280, 720, 1, 0);
  EXPECT_EQ(sent(), join({area(1280, 720), request(false, 1280, 720)}));
  serverSize(640, 480);
  EXPECT_EQ(sent(), area(640, 480));
  requests->HandedOn();  // the server sends updates by itself now
  onWindowEvent(session, windowEvent(SDL_WINDOWEVENT_MOVED));
  EXPECT_EQ(sent(), Bytes{});
}

}  // namespace
