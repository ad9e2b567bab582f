// The client's messages against a server that reads nothing: no caller
// waits for it, nothing but pointer motion is merged away, and the
// connection ends after the quiet bound or at the client's own close.
#include <gtest/gtest.h>

#include <future>

#include "test_support.h"
#include "vncclient/client.h"

namespace vncclient {
namespace {

using namespace std::chrono_literals;
using test::Bytes;

// A connection whose server reads nothing until the test does.
class SilentServer : public testing::Test {
 protected:
  void Connect(std::chrono::milliseconds writeTimeout = 30s) {
    config->ErrorCh = std::make_shared<ErrorChannel>(1);
    config->WriteTimeout = writeTimeout;
    auto c = test::Connect(server, config);
    ASSERT_TRUE(c) << c.error().text;
    conn = *c;
  }

  // Runs send on its own task and waits for it; a caller still held by the
  // server after the bound is let go by closing the server's end.
  void SendWithoutWaiting(const std::function<void()>& send, std::chrono::seconds bound = 60s) {
    auto sent = std::async(std::launch::async, send);
    const bool returned = sent.wait_for(bound) == std::future_status::ready;
    if (!returned) server.Close();
    ASSERT_TRUE(returned) << "a send waited on a server that reads nothing";
  }

  test::ScriptedServer server;
  std::shared_ptr<ClientConfig> config = std::make_shared<ClientConfig>();
  std::shared_ptr<ClientConn> conn;
};

struct Pointer {
  uint8_t buttons;
  uint16_t x, y;
  bool operator==(const Pointer&) const = default;
};

void PrintTo(const Pointer& p, std::ostream* os) {
  *os << int(p.buttons) << "@" << p.x << "," << p.y;
}

// What arrived, message by message, up to a key event with the end mark:
// each key with the pointer messages that came after it.
struct Arrived {
  std::vector<uint32_t> keys;
  std::vector<std::vector<Pointer>> pointerAfterKey;
  size_t pointerMessages = 0;
};

constexpr uint32_t kEndMark = 0xFFFFFF;

Arrived ReadUntilEndMark(test::ScriptedServer& server) {
  Arrived a;
  for (;;) {
    const Bytes type = server.Receive(1);
    if (type.empty()) return a;
    if (type[0] == 4) {
      const Bytes k = server.Receive(7);
      if (k.size() != 7) return a;
      const uint32_t sym = uint32_t{k[3]} << 24 | uint32_t{k[4]} << 16 | k[5] << 8 | k[6];
      if (sym == kEndMark) return a;
      a.keys.push_back(sym);
      a.pointerAfterKey.emplace_back();
    } else if (type[0] == 5) {
      const Bytes p = server.Receive(5);
      if (p.size() != 5 || a.pointerAfterKey.empty()) return a;
      a.pointerAfterKey.back().push_back(
          {p[0], static_cast<uint16_t>(p[1] << 8 | p[2]), static_cast<uint16_t>(p[3] << 8 | p[4])});
      ++a.pointerMessages;
    } else {
      ADD_FAILURE() << "message type " << int(type[0]);
      return a;
    }
  }
}

// Each key is followed by five motions; every hundredth key also by a drag:
// press, motion with the button held, release.
TEST_F(SilentServer, InputNeverWaitsAndOnlyMotionIsMerged) {
  Connect();
  constexpr uint32_t kKeys = 20000;
  size_t pointerSent = 0;
  SendWithoutWaiting([&] {
    for (uint32_t i = 0; i < kKeys; ++i) {
      (void)conn->KeyEvent(i, i % 2 == 0);
      const auto x = static_cast<uint16_t>(i % 5000);
      for (uint16_t y = 0; y < 5; ++y) (void)conn->PointerEvent(0, x, y);
      pointerSent += 5;
      if (i % 100 == 0) {
        (void)conn->PointerEvent(1, x, 100);
        (void)conn->PointerEvent(1, x, 150);
        (void)conn->PointerEvent(0, x, 200);
        pointerSent += 3;
      }
    }
    (void)conn->KeyEvent(kEndMark, true);
  });
  if (HasFatalFailure()) return;

  const Arrived a = ReadUntilEndMark(server);
  ASSERT_EQ(a.keys.size(), kKeys) << "keys lost or the stream broken";
  for (uint32_t i = 0; i < kKeys; ++i) {
    ASSERT_EQ(a.keys[i], i);
    const auto x = static_cast<uint16_t>(i % 5000);
    // The last motion before the next key stays, and so do the press, the
    // motion with the button held and the release.
    const std::vector<Pointer>& after = a.pointerAfterKey[i];
    std::vector<Pointer> last = {{0, x, 4}};
    if (i % 100 == 0) last.insert(last.end(), {{1, x, 100}, {1, x, 150}, {0, x, 200}});
    ASSERT_GE(after.size(), last.size()) << "after key " << i;
    EXPECT_EQ(std::vector<Pointer>(after.end() - static_cast<long>(last.size()), after.end()), last)
        << "after key " << i;
  }
  EXPECT_LT(a.pointerMessages, pointerSent) << "no motion was merged while the server was slow";
}

TEST_F(SilentServer, AQuietServerEndsTheSession) {
  Connect(300ms);
  SendWithoutWaiting([&] {
    for (uint32_t i = 0; i < 20000; ++i) (void)conn->KeyEvent(i, true);
  });
  if (HasFatalFailure()) return;
  const std::string text = "the server has stopped reading: write: i/o timeout after 300 ms";
  auto end = config->ErrorCh->TryTake(60s);
  ASSERT_TRUE(end.has_value()) << "the session went on";
  EXPECT_EQ(end->text, text);
  EXPECT_NE(end->kind, ErrorKind::EndOfStream);  // shown in the error box
  Status later = conn->KeyEvent(1, true);
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().text, text);
  server.ReceiveUntilClosed();
  EXPECT_TRUE(server.closedSeen());
}

// Clipboard texts: a newer one takes the place of one that waits, and none
// counts toward the bound, so that large copies over a slow link leave the
// session going and the last copy arrives.
TEST_F(SilentServer, TheNewestClipboardTextWins) {
  Connect();
  constexpr size_t kText = 20 << 20;
  SendWithoutWaiting([&] {
    for (const char c : {'a', 'b', 'c'}) {
      ASSERT_TRUE(conn->CutText(std::string(kText, c)));
      ASSERT_TRUE(conn->PointerEvent(0, 1, 1));
    }
    ASSERT_TRUE(conn->KeyEvent(kEndMark, true));
  });
  if (HasFatalFailure()) return;
  std::string texts;  // the first letter of each text that arrived
  for (;;) {
    const Bytes type = server.Receive(1);
    ASSERT_EQ(type.size(), 1u);
    if (type[0] == 4) break;
    ASSERT_TRUE(type[0] == 5 || type[0] == 6) << int(type[0]);
    if (type[0] == 5) {
      ASSERT_EQ(server.Receive(5).size(), 5u);
      continue;
    }
    const Bytes head = server.Receive(7);
    ASSERT_EQ(head.size(), 7u);
    ASSERT_EQ(uint32_t{head[3]} << 24 | head[4] << 16 | head[5] << 8 | head[6], kText);
    const Bytes text = server.Receive(kText);
    ASSERT_EQ(text.size(), kText);
    texts += static_cast<char>(text[0]);
  }
  // One text is in hand while the others come, as the server reads
  // nothing; the last replaces whatever waits behind it.
  EXPECT_TRUE(texts == "ac" || texts == "bc" || texts == "c") << texts;
}

// Everything but clipboard texts counts: beyond the bound the session ends.
TEST_F(SilentServer, MessagesBeyondTheBoundEndTheSession) {
  // Queueing 16 MiB of keys can take longer than the write time-out on a
  // busy machine in the sanitizer build: only the bound may end it here.
  Connect(24h);
  SendWithoutWaiting(
      [&] {
        for (uint32_t i = 0; i < 4'000'000 && conn->KeyEvent(i, true); ++i) {
        }
      },
      10min);
  if (HasFatalFailure()) return;
  auto end = config->ErrorCh->TryTake(10min);
  ASSERT_TRUE(end.has_value()) << "the session went on";
  EXPECT_EQ(end->text, "the server has stopped reading: more than 16777216 bytes wait to be sent");
}

TEST_F(SilentServer, ShutdownEndsAWriteThatWaits) {
  Connect();
  SendWithoutWaiting([&] {
    for (uint32_t i = 0; i < 20000; ++i) (void)conn->KeyEvent(i, true);
  });
  if (HasFatalFailure()) return;
  SendWithoutWaiting([&] { conn->Shutdown(); });
  if (HasFatalFailure()) return;
  server.ReceiveUntilClosed();
  EXPECT_TRUE(server.closedSeen());
  EXPECT_FALSE(conn->KeyEvent(1, true));
}

}  // namespace
}  // namespace vncclient
