// The hand-over of framebuffer updates from the dispatcher to the event
// loop: one SDL user event announces each update, which then waits in a
// one-slot channel until the loop takes it.
#pragma once

#include <SDL.h>

#include <memory>

#include "vncclient/channel.h"
#include "vncclient/server_messages.h"

using UpdateChannel = vncclient::Channel<std::unique_ptr<vncclient::FramebufferUpdateMessage>>;

inline constexpr Sint32 kUpdateEventCode = 42;

// The event that announces one queued update.
SDL_Event makeUpdateEvent();
bool isUpdateEvent(const SDL_Event& event);

// Pushes the event first, then puts the update, waiting while the slot still
// holds the previous one. A failed push goes unnoticed, and so does one left
// out because the window is being closed.
void handOverUpdate(UpdateChannel& updates,
                    std::unique_ptr<vncclient::FramebufferUpdateMessage> update);
