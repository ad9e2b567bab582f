/*
 * Carries clipboard text from another task to the window's thread. Put stores the text under the
 * lock and then, through callSdlFromTask, pushes a user event with the handover's code. Take
 * empties the slot, so the second of two events for one text finds nothing.
 */
#include "clipboard_handover.h"

#include <utility>

#include "task_sdl_calls.h"

bool isClipboardEvent(const SDL_Event& event) {
  return event.type == SDL_USEREVENT && event.user.code == kClipboardEventCode;
}

bool isLocalClipboardEvent(const SDL_Event& event) {
  return event.type == SDL_USEREVENT && event.user.code == kLocalClipboardEventCode;
}

void ClipboardHandover::Put(std::string text) {
  {
    std::lock_guard hold(lock_);
    text_ = std::move(text);
  }
  callSdlFromTask([this] {
    SDL_Event event{};
    event.user.type = SDL_USEREVENT;
    event.user.code = eventCode_;
    SDL_PushEvent(&event);
  });
}

std::optional<std::string> ClipboardHandover::Take() {
  std::lock_guard hold(lock_);
  return std::exchange(text_, std::nullopt);
}
