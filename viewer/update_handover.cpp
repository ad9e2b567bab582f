/*
 * Announces each update with an SDL user event tagged kUpdateEventCode, then hands the update over
 * through the one-slot channel.
 */
#include "update_handover.h"

#include "task_sdl_calls.h"

SDL_Event makeUpdateEvent() {
  SDL_Event event{};
  event.user.type = SDL_USEREVENT;
  event.user.code = kUpdateEventCode;
  return event;
}

bool isUpdateEvent(const SDL_Event& event) {
  return event.type == SDL_USEREVENT && event.user.code == kUpdateEventCode;
}

void handOverUpdate(UpdateChannel& updates,
                    std::unique_ptr<vncclient::FramebufferUpdateMessage> update) {
  // Skipped once SDL is closed to tasks; Put below still runs and may wait on the slot.
  callSdlFromTask([] {
    SDL_Event event = makeUpdateEvent();
    SDL_PushEvent(&event);
  });
  updates.Put(std::move(update));
}
