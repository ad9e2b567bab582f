// The dispatcher: its opening messages, and each server message's way on.
#include "dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "vncclient/server_messages.h"
#include "vncclient/test_support.h"

namespace {

using namespace vncclient;
using test::Bytes;
using test::Wire;

Bytes encodingsMessage(std::initializer_list<int32_t> types) {
  Wire w;
  w.U8(2).U8(0).U16(static_cast<uint16_t>(types.size()));
  for (int32_t t : types) w.S32(t);
  return w;
}

// A dispatcher on its own task over a socket pair, with SDL's events and
// clipboard from the dummy video driver.
class Dispatcher : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }

  void start(PictureSettings picture, std::shared_ptr<ClipboardHandover> clipboard = nullptr) {
    server = std::make_unique<test::ScriptedServer>();
    messages = std::make_shared<ServerMessageChannel>(1);
    updates = std::make_shared<UpdateChannel>(1);
    conn = std::make_shared<ClientConn>(server->ClientEnd(), std::make_shared<ClientConfig>());
    conn->SetFramebufferSize({800, 600});
    requests = std::make_shared<ServerRequests>(*conn);
    std::promise<void> opened;
    auto done = opened.get_future();
    dispatcher = std::thread(dispatchServerMessages, conn, picture, messages, std::move(clipboard),
                             updates, requests, std::move(opened));
    ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  // Closed channels end the dispatcher, wherever it waits.
  void TearDown() override {
    if (!dispatcher.joinable()) return;
    messages->Close();
    updates->Close();
    dispatcher.join();
  }
  Bytes opening() { return server->Receive(20 + 56 + 10); }
  void deliver(std::unique_ptr<ServerMessage> m) { messages->Put(std::move(m)); }
  // Once two more messages are in, the dispatcher has finished every earlier
  // one: the slot holds one, and it takes the next only when done.
  void settle() {
    deliver(std::make_unique<BellMessage>());
    deliver(std::make_unique<BellMessage>());
  }
  // What the dispatcher sent for the messages before a fence request, whose
  // answer marks the end: so that "nothing" is a result too.
  Bytes sentBeforeFence() {
    auto fence = std::make_unique<ServerFenceMessage>();
    fence->Flags = 0x80000000;
    deliver(std::move(fence));
    const Bytes answer = Wire().U8(248).Zeros(3).U32(2).U8(0);
    Bytes out;
    while (out.size() < answer.size() ||
           !std::equal(answer.begin(), answer.end(), out.end() - answer.size())) {
      const Bytes more = server->Receive(1);
      if (more.empty()) break;
      out.insert(out.end(), more.begin(), more.end());
    }
    EXPECT_GE(out.size(), answer.size());
    out.resize(out.size() - std::min(out.size(), answer.size()));
    return out;
  }

  std::unique_ptr<test::ScriptedServer> server;
  std::shared_ptr<ClientConn> conn;
  std::shared_ptr<ServerMessageChannel> messages;
  std::shared_ptr<UpdateChannel> updates;
  std::shared_ptr<ServerRequests> requests;
  std::thread dispatcher;
};

TEST_F(Dispatcher, OpensWithPixelFormatEncodingsAndAFullRequest) {
  start({});
  const Bytes want = Wire()
                         .U8(0)
                         .Zeros(3)
                         .Raw({0x20, 0x18, 0x00, 0x01, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                               0x08, 0x10, 0x00, 0x00, 0x00})
                         .Raw(encodingsMessage({7, 16, 0, -249, -472, -766, -223, -312, -313, -239,
                                                -224, -307, -308}))
                         .Raw(Wire().U8(3).U8(0).U16(0).U16(0).U16(800).U16(600));
  EXPECT_EQ(opening(), want);
}

TEST(AnnouncedEncodings, PictureSettingsGoInUnchanged) {
  const std::pair<PictureSettings, std::array<int32_t, 3>> cases[] = {
      {{0, 100, 4}, {-256, -412, -764}},
      {{9, 200, 0}, {-247, -312, -768}},
      {{-1, -1, -1}, {-257, -513, -769}},
  };
  for (const auto& [picture, levels] : cases) {
    const auto encs = announcedEncodings(picture);
    ASSERT_EQ(encs.size(), 13u);
    EXPECT_EQ(encs[3]->Type(), levels[0]);
    EXPECT_EQ(encs[4]->Type(), levels[1]);
    EXPECT_EQ(encs[5]->Type(), levels[2]);
  }
}

TEST_F(Dispatcher, AnswersFenceRequests) {
  start({});
  opening();
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x80000007, 3},  // request, sync-next, block-after, block-before
      {0x80000000, 2},
      {0x80000001, 3},
  };
  for (const auto& [flags, answer] : cases) {
    auto fence = std::make_unique<ServerFenceMessage>();
    fence->Flags = flags;
    fence->Payload = {0xAB, 0xCD};
    fence->Length = 2;
    deliver(std::move(fence));
    EXPECT_EQ(server->Receive(11),
              Bytes(Wire().U8(248).Zeros(3).U32(answer).U8(2).U8(0xAB).U8(0xCD)))
        << std::hex << flags;
  }
  // A fence without the request flag is only reported, once however often
  // it comes; so is a message that the dispatcher does not handle.
  testing::internal::CaptureStdout();
  for (int i = 0; i < 100; ++i) {
    deliver(std::make_unique<ServerFenceMessage>());
    deliver(std::make_unique<SetColorMapEntriesMessage>());
  }
  settle();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Got fence response from server?\nSome message SetColorMapEntriesMessage\n");
  EXPECT_TRUE(server->Receive(1, std::chrono::milliseconds(100)).empty());
}

// A server that never confirms continuous updates gets one incremental
// request after each update it sends, and never message 150.
TEST_F(Dispatcher, WithoutConfirmationEachUpdateAsksForTheNext) {
  start({});
  opening();
  EXPECT_EQ(sentBeforeFence(), Bytes{});  // the first request is still outstanding
  const Bytes next = Wire().U8(3).U8(1).U16(0).U16(0).U16(800).U16(600);
  for (int i = 0; i < 3; ++i) {
    deliver(std::make_unique<FramebufferUpdateMessage>());
    ASSERT_NE(updates->Take(), nullptr);
    EXPECT_EQ(sentBeforeFence(), next) << i;
  }
}

// The confirmation enables continuous updates once; updates then ask for
// nothing more.
TEST_F(Dispatcher, ConfirmationEnablesContinuousUpdatesOnce) {
  start({});
  opening();
  deliver(std::make_unique<EndOfContinuousUpdatesMessage>());
  EXPECT_EQ(sentBeforeFence(), Bytes(Wire().U8(150).U8(1).U16(0).U16(0).U16(800).U16(600)));
  deliver(std::make_unique<FramebufferUpdateMessage>());
  ASSERT_NE(updates->Take(), nullptr);
  deliver(std::make_unique<EndOfContinuousUpdatesMessage>());
  EXPECT_EQ(sentBeforeFence(), Bytes{});
}

// The dispatcher never calls SDL's clipboard itself: the window's thread
// alone may. It hands the newest text over, announced by an event.
TEST_F(Dispatcher, CutTextIsHandedToTheWindowsThread) {
  SDL_SetClipboardText("before");
  auto clipboard = std::make_shared<ClipboardHandover>();
  start({}, clipboard);
  for (const char* text : {"caf\xe9 \xff!", "newest"}) {
    auto cut = std::make_unique<ServerCutTextMessage>();
    cut->Text = text;
    deliver(std::move(cut));
  }
  settle();
  char* local = SDL_GetClipboardText();
  EXPECT_STREQ(local, "before");
  SDL_free(local);
  SDL_Event events[3];
  ASSERT_EQ(SDL_PeepEvents(events, 3, SDL_GETEVENT, SDL_USEREVENT, SDL_USEREVENT), 2);
  EXPECT_TRUE(isClipboardEvent(events[0]));
  EXPECT_FALSE(isUpdateEvent(events[0]));
  EXPECT_EQ(clipboard->Take(), "newest");
  EXPECT_EQ(clipboard->Take(), std::nullopt);
}

TEST_F(Dispatcher, UpdatesFollowTheirEventOneAtATime) {
  start({});
  for (uint16_t n : {1, 2}) {
    auto update = std::make_unique<FramebufferUpdateMessage>();
    update->Rectangles.resize(n);
    deliver(std::move(update));
  }
  // The first is in the slot; the second waits in the dispatcher, its event
  // already pushed.
  SDL_Event events[3];
  for (int i = 0;
       i < 50 && SDL_PeepEvents(events, 3, SDL_PEEKEVENT, SDL_USEREVENT, SDL_USEREVENT) < 2; ++i) {
    SDL_Delay(20);
  }
  ASSERT_EQ(SDL_PeepEvents(events, 3, SDL_GETEVENT, SDL_USEREVENT, SDL_USEREVENT), 2);
  EXPECT_EQ(events[0].user.code, 42);
  EXPECT_EQ(events[0].user.windowID, 0u);
  EXPECT_EQ(events[0].user.data1, nullptr);
  EXPECT_EQ(updates->Take()->Rectangles.size(), 1u);
  EXPECT_EQ(updates->Take()->Rectangles.size(), 2u);
}

}  // namespace
