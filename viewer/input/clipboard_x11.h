// The local X clipboard, read on a thread of its own over an X connection of
// its own, so that a slow or stalled owner never holds up the window. SDL's
// own reader gives up on a text that comes in parts (X's INCR transfer),
// which leaves the owner stuck in the transfer, and when an owner is slow it
// takes the clipboard over with an empty text.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

struct LocalClipboardRead {
  enum class Outcome {
    Text,      // the clipboard's text; empty when nobody holds one
    TooLarge,  // more than the viewer reads; drained so that the owner goes on
    Failed,    // the owner did not answer in time or broke off
  };
  Outcome outcome = Outcome::Text;
  std::string text;
};

class X11Clipboard {
 public:
  using Deliver = std::function<void(LocalClipboardRead)>;

  // Reads the clipboard of the window's display at once, then whenever
  // another client claims it, and after a read that failed; each read goes
  // to `deliver` on the reader's thread. None when the window is not on X or
  // the X server cannot tell clipboard changes (XFixes).
  static std::unique_ptr<X11Clipboard> Start(SDL_Window* window, std::size_t maxBytes,
                                             Deliver deliver);
  // Ends the reader, whatever owner it waits on, and joins it.
  ~X11Clipboard();
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  // The X window through which SDL now holds the viewer's text: its claims
  // are no change.
  void SetOwn(unsigned long window) { own_ = window; }

  struct Connection;  // the X connection and what it follows

 private:
  X11Clipboard(std::unique_ptr<Connection> c, std::size_t maxBytes, Deliver deliver, int wake);
  void run();

  std::unique_ptr<Connection> c_;
  const std::size_t maxBytes_;
  const Deliver deliver_;
  std::atomic<unsigned long> own_{0};
  const int wake_;  // an event counter, readable once the reader is to end
  std::thread thread_;
};

// The window that owns the clipboard of the window's display, as asked over
// SDL's own connection (so that SDL's claims before it count); 0 off X.
unsigned long x11ClipboardOwner(SDL_Window* window);

// The longest text that SDL can put on the clipboard of the window's display:
// it goes to the X server in one request. None off X.
std::optional<std::size_t> x11ClipboardLimit(SDL_Window* window);
