#include "dispatch.h"

#include <SDL.h>

#include <cstdio>

#include "input/clipboard_text.h"
#include "task_sdl_calls.h"
#include "vncclient/pseudo_encodings.h"
#include "vncclient/raw_encoding.h"
#include "vncclient/rich_cursor.h"
#include "vncclient/server_messages.h"
#include "vncclient/tight_encoding.h"
#include "vncclient/zrle_encoding.h"

namespace {

using namespace vncclient;

// Four bytes a pixel, in memory red, green, blue and an unused byte.
const PixelFormat kViewerPixelFormat{
    .BPP = 32,
    .Depth = 24,
    .BigEndian = false,
    .TrueColor = true,
    .RedMax = 255,
    .GreenMax = 255,
    .BlueMax = 255,
    .RedShift = 0,
    .GreenShift = 8,
    .BlueShift = 16,
};

constexpr uint32_t kFenceRequest = 1u << 31;

void openPictureStream(ClientConn& conn, const PictureSettings& picture, ServerRequests& requests) {
  (void)conn.SetPixelFormat(kViewerPixelFormat);
  (void)conn.SetEncodings(announcedEncodings(picture));
  requests.First();
}

void route(ClientConn& conn, std::unique_ptr<ServerMessage> message, bool clipboardFromServer,
           UpdateChannel& updates, ServerRequests& requests) {
  if (auto* update = dynamic_cast<FramebufferUpdateMessage*>(message.get())) {
    message.release();
    requests.Noted(*update);
    handOverUpdate(updates, std::unique_ptr<FramebufferUpdateMessage>(update));
    requests.HandedOn();
  } else if (auto* cut = dynamic_cast<ServerCutTextMessage*>(message.get())) {
    if (clipboardFromServer) {
      const std::string text = latin1ToUtf8(cut->Text);
      callSdlFromTask([&] { SDL_SetClipboardText(text.c_str()); });
    }
  } else if (auto* fence = dynamic_cast<ServerFenceMessage*>(message.get())) {
    if (fence->Flags & kFenceRequest) {
      (void)conn.ClientFence((fence->Flags & 1) | 2, fence->Payload);
    } else {
      std::printf("Got fence response from server?\n");
      std::fflush(stdout);
    }
  } else if (dynamic_cast<EndOfContinuousUpdatesMessage*>(message.get())) {
    requests.ContinuousUpdatesConfirmed();
  } else if (dynamic_cast<BellMessage*>(message.get())) {
    // Nothing to do.
  } else {
    std::printf("Some message %s\n", message->Name().c_str());
    std::fflush(stdout);
  }
}

}  // namespace

std::vector<std::shared_ptr<Encoding>> announcedEncodings(const PictureSettings& picture) {
  return {
      std::make_shared<TightEncoding>(),
      std::make_shared<ZRLEEncoding>(),
      std::make_shared<RawEncoding>(),
      std::make_shared<CompressLevel>(static_cast<uint32_t>(picture.compression)),
      std::make_shared<FineQualityLevel>(static_cast<uint32_t>(picture.quality)),
      std::make_shared<SubsampleLevel>(static_cast<uint32_t>(picture.subsample)),
      std::make_shared<NewFBSize>(),
      std::make_shared<Fence>(),
      std::make_shared<ContinuousUpdates>(),
      std::make_shared<RichCursor>(),
      std::make_shared<LastRect>(),
      std::make_shared<DesktopName>(),
      std::make_shared<ExtendedDesktopSize>(),
  };
}

void dispatchServerMessages(std::shared_ptr<ClientConn> conn, PictureSettings picture,
                            std::shared_ptr<ServerMessageChannel> messages,
                            bool clipboardFromServer, std::shared_ptr<UpdateChannel> updates,
                            std::shared_ptr<ServerRequests> requests, std::promise<void> opened) {
  openPictureStream(*conn, picture, *requests);
  opened.set_value();
  for (;;) route(*conn, messages->Take(), clipboardFromServer, *updates, *requests);
}
