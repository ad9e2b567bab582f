// What the window's thread keeps of the local clipboard between passes.
#pragma once

#include <memory>
#include <string>

#include "clipboard_handover.h"
#include "input/clipboard_x11.h"

struct ClipboardState {
  std::string last;  // the text last seen there, or that the viewer put there
  // The local text from the reader; the reader ends before it.
  std::shared_ptr<ClipboardHandover> read =
      std::make_shared<ClipboardHandover>(kLocalClipboardEventCode);
  std::unique_ptr<X11Clipboard> reader;  // none off X: SDL reads once per pass then
};
