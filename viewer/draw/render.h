// Draws framebuffer updates into the window and takes over the server's
// cursor shape.
#pragma once

#include <SDL.h>

#include <memory>
#include <vector>

#include "vncclient/encoding.h"
#include "vncclient/server_messages.h"

// Walks every rectangle of every update in order. A rectangle of a kind that
// rendering does not know ends the process with status 1.
void Render(SDL_Renderer* renderer,
            const std::vector<std::unique_ptr<vncclient::FramebufferUpdateMessage>>& updates);

// One rectangle: its pixels onto the window, or its shape as the cursor.
void renderRectangle(SDL_Renderer* renderer, const vncclient::Rectangle& rect);
