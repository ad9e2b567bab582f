// What the window's thread keeps of the local clipboard between passes.
#pragma once

#include <memory>
#include <string>

#include "input/clipboard_x11.h"

struct ClipboardState {
  std::string last;  // the text the previous poll saw, or that the viewer put there
  bool readerTried = false;
  std::unique_ptr<X11Clipboard> reader;  // none off X: SDL reads then
  unsigned long own = 0;                 // the X window through which SDL holds the viewer's text
};
