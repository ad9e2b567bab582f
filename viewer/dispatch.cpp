/*
 * Runs the dispatcher task. It sets the viewer's pixel format and encodings, asks for the first
 * update, signals that the stream is open, then hands each message taken from the channel to a
 * Router. The Router moves updates into the update channel, sends server clipboard text to the
 * handover and answers fence requests. It also tells the request tracker about updates and
 * continuous-update confirmations. Messages it has no use for print one line per distinct text.
 */
#include "dispatch.h"

#include <cstdio>
#include <set>
#include <string>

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

// The format goes before the first request, so the first update already comes in the viewer's
// format.
void openPictureStream(ClientConn& conn, const PictureSettings& picture, ServerRequests& requests) {
  (void)conn.SetPixelFormat(kViewerPixelFormat);
  (void)conn.SetEncodings(announcedEncodings(picture));
  requests.First();
}

// Updates go on to the window, the clipboard to the desktop, fence
// requests back to the server; the requests follow what the server sent.
class Router : public ServerMessageHandler {
 public:
  Router(ClientConn& conn, ClipboardHandover* clipboard, UpdateChannel& updates,
         ServerRequests& requests)
      : conn_(conn), clipboard_(clipboard), updates_(updates), requests_(requests) {}

  void Update(FramebufferUpdateMessage& m) override {
    // The update is moved into a heap object so it can wait in the channel after this call
    // returns. The requests see it before the hand-over, which can block for room, and are told
    // once it has gone on.
    auto update = std::make_unique<FramebufferUpdateMessage>(std::move(m));
    requests_.Noted(*update);
    handOverUpdate(updates_, std::move(update));
    requests_.HandedOn();
  }
  void CutText(ServerCutTextMessage& m) override {
    // Without a handover the server's text is dropped.
    if (clipboard_) clipboard_->Put(std::move(m.Text));
  }
  void Fence(ServerFenceMessage& m) override {
    if (m.IsRequest()) {
      (void)conn_.AnswerFence(m);
    } else {
      tellOnce("Got fence response from server?\n");
    }
  }
  void EndOfContinuousUpdates(EndOfContinuousUpdatesMessage&) override {
    requests_.ContinuousUpdatesConfirmed();
  }
  void Bell(BellMessage&) override {}
  void Other(ServerMessage& m) override { tellOnce("Some message " + m.Name() + "\n"); }

 private:
  // A server may repeat a message without end; the line would follow it.
  void tellOnce(const std::string& line) {
    // insert returns false for a line already in the set, so each distinct line prints once; the
    // line includes the message name, so each name counts separately.
    if (!told_.insert(line).second) return;
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
  }

  ClientConn& conn_;
  ClipboardHandover* const clipboard_;
  UpdateChannel& updates_;
  ServerRequests& requests_;
  std::set<std::string> told_;  // one line per kind of message: a handful
};

}  // namespace

// The three picture encodings come first, in preference order; the rest are pseudo-encodings
// carrying the picture settings and the features the viewer handles. The defaults send levels 7,
// 40 and 2.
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
                            std::shared_ptr<ClipboardHandover> clipboard,
                            std::shared_ptr<UpdateChannel> updates,
                            std::shared_ptr<ServerRequests> requests, std::promise<void> opened) {
  openPictureStream(*conn, picture, *requests);
  // Fulfilled only after the opening messages are sent; if openPictureStream throws, the promise
  // is destroyed unfulfilled and its waiter gets a broken promise.
  opened.set_value();
  Router router(*conn, clipboard.get(), *updates, *requests);
  while (auto message = messages->Take()) message->HandTo(router);
}
