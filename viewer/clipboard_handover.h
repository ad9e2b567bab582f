// The hand-over of a clipboard text to the window's thread, the only one that
// calls SDL's clipboard and keeps what was last seen of it: the server's text
// from the dispatcher, the local one from its reader. The newest text waits
// in a slot, announced by an SDL user event; a text not taken yet is
// replaced, as the clipboard itself would replace it.
#pragma once

#include <SDL.h>

#include <mutex>
#include <optional>
#include <string>
#include <utility>

inline constexpr Sint32 kClipboardEventCode = 43;       // the server's text
inline constexpr Sint32 kLocalClipboardEventCode = 44;  // the local one

bool isClipboardEvent(const SDL_Event& event);
bool isLocalClipboardEvent(const SDL_Event& event);

class ClipboardHandover {
 public:
  explicit ClipboardHandover(Sint32 eventCode = kClipboardEventCode) : eventCode_(eventCode) {}

  // Another task: puts the text (the server's in Latin-1, as it was sent),
  // then pushes the event; a push left out because the window is being
  // closed goes unnoticed.
  void Put(std::string text);
  // Window's thread, at the event: the newest text, unless an earlier event
  // took it.
  std::optional<std::string> Take();

 private:
  const Sint32 eventCode_;
  std::mutex lock_;
  std::optional<std::string> text_;
};
