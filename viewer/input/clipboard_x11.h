// The local X clipboard, read over an X connection of the viewer's own. SDL's
// own reader gives up on a text that comes in parts (X's INCR transfer),
// which leaves the owner stuck in the transfer, and when an owner is slow it
// takes the clipboard over with an empty text.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

struct LocalClipboardRead {
  enum class Outcome {
    Unchanged,  // no other client has claimed the clipboard since the last read
    Text,       // the clipboard's text; empty when nobody holds one
    TooLarge,   // more than the viewer reads; drained so that the owner goes on
    Failed,     // the owner did not answer in time or broke off
  };
  Outcome outcome = Outcome::Unchanged;
  std::string text;
};

class X11Clipboard {
 public:
  // A connection to the display of the window; none when the window is not
  // on X or the X server cannot tell clipboard changes (XFixes).
  static std::unique_ptr<X11Clipboard> Open(SDL_Window* window);
  ~X11Clipboard();
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  // Reads the clipboard when another client has claimed it since the last
  // read (the first read always reads). Claims by `own`, the window through
  // which SDL holds the viewer's text, are no change. Waits on the owner at
  // most a few seconds for each part.
  LocalClipboardRead Read(unsigned long own, std::size_t maxBytes);

  struct Connection;  // the X connection and what it follows

 private:
  explicit X11Clipboard(std::unique_ptr<Connection> c);
  std::unique_ptr<Connection> c_;
};

// The window that owns the clipboard of the window's display, as asked over
// SDL's own connection (so that SDL's claims before it count); 0 off X.
unsigned long x11ClipboardOwner(SDL_Window* window);

// The longest text that SDL can put on the clipboard of the window's display:
// it goes to the X server in one request. None off X.
std::optional<std::size_t> x11ClipboardLimit(SDL_Window* window);
