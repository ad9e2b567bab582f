// What the main thread's event handlers share while the window is open.
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "clipboard_handover.h"
#include "draw/framebuffer.h"
#include "input/clipboard_state.h"
#include "input/key_state.h"
#include "options.h"
#include "server_requests.h"
#include "update_handover.h"
#include "vncclient/client.h"

struct ViewerSession {
  ViewerSession(std::shared_ptr<vncclient::ClientConn> conn, Options& options, SDL_Window* window,
                Framebuffer* picture, std::shared_ptr<UpdateChannel> updates,
                std::shared_ptr<ServerRequests> requests,
                std::shared_ptr<ClipboardHandover> serverClipboard = nullptr)
      : conn(std::move(conn)),
        options(options),
        window(window),
        picture(picture),
        updates(std::move(updates)),
        requests(std::move(requests)),
        serverClipboard(std::move(serverClipboard)) {}

  std::shared_ptr<vncclient::ClientConn> conn;
  Options& options;  // fullscreen follows the window's mode
  SDL_Window* window = nullptr;
  Framebuffer* picture = nullptr;  // the window's picture; none in input tests
  std::shared_ptr<UpdateChannel> updates;
  std::shared_ptr<ServerRequests> requests;
  std::shared_ptr<ClipboardHandover> serverClipboard;  // none without clipboard-from-server

  vncclient::ButtonMask pointerButtons = 0;  // held down: left 0x01, middle 0x02, right 0x04
  ClipboardState clipboard;
  KeyState keys;
  bool frameFitted = false;       // the window manager's frame, once known, fits the screen
  bool fullScreenByHand = false;  // full screen where no window manager runs
  SDL_Rect windowedPlace{};       // where the window was before that
};
