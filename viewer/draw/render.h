// Draws framebuffer updates into the picture and takes over the server's
// cursor shape.
#pragma once

#include <memory>
#include <vector>

#include "draw/framebuffer.h"
#include "vncclient/encoding.h"
#include "vncclient/server_messages.h"

// Walks every rectangle of every update in order, freeing each one's decoded
// data once it is drawn. A rectangle of a kind that rendering does not know
// ends the process with status 1; data found broken as they are decoded
// stop the walk with their error.
vncclient::Status Render(
    Framebuffer& picture,
    const std::vector<std::unique_ptr<vncclient::FramebufferUpdateMessage>>& updates);

// One rectangle: its pixels into the picture, or its shape as the cursor.
vncclient::Status renderRectangle(Framebuffer& picture, const vncclient::Rectangle& rect);
