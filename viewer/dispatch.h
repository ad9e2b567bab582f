// The dispatcher task: opens the picture stream, then routes every decoded
// server message.
#pragma once

#include <future>
#include <memory>
#include <vector>

#include "clipboard_handover.h"
#include "server_requests.h"
#include "update_handover.h"
#include "vncclient/client.h"

struct PictureSettings {
  int compression = 7;
  int quality = 40;
  int subsample = 2;
};

// The encodings the viewer announces, in order of preference, each new.
std::vector<std::shared_ptr<vncclient::Encoding>> announcedEncodings(
    const PictureSettings& picture);

// Sends the pixel format, the encodings and a first full update request, then
// fulfils `opened`; routes messages from then on, until `messages` is closed.
// The requests learn from the messages what the server supports. The server's
// clipboard goes to `clipboard`, when there is one (clipboard-from-server).
// An update waits for room in `updates` until it is closed.
void dispatchServerMessages(std::shared_ptr<vncclient::ClientConn> conn, PictureSettings picture,
                            std::shared_ptr<vncclient::ServerMessageChannel> messages,
                            std::shared_ptr<ClipboardHandover> clipboard,
                            std::shared_ptr<UpdateChannel> updates,
                            std::shared_ptr<ServerRequests> requests, std::promise<void> opened);
