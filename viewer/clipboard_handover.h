// The hand-over of the server's clipboard text from the dispatcher to the
// window's thread, the only one that calls SDL's clipboard. The newest text
// waits in a slot, announced by an SDL user event; a text not taken yet is
// replaced, as the clipboard itself would replace it.
#pragma once

#include <SDL.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>

inline constexpr Sint32 kClipboardEventCode = 43;

bool isClipboardEvent(const SDL_Event& event);

class ClipboardHandover {
 public:
  // Dispatcher: puts the text (Latin-1, as the server sent it), then pushes
  // the event; a push left out because the window is being closed goes
  // unnoticed.
  void Put(std::string latin1);
  // Window's thread, at the event: the newest text, unless an earlier event
  // took it.
  std::optional<std::string> Take();

 private:
  std::mutex lock_;
  std::optional<std::string> text_;
};
