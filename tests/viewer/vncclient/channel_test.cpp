// The queue's capacity holds while a taker is parked waiting for a value.
#include "vncclient/channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using vncclient::Channel;

// Counts the values inside the channel. A value is made in place as Put's
// argument; its first move puts it into the queue and its second takes it
// out, both under the channel's lock.
struct Counted {
  static inline std::atomic<int> held{0}, mostHeld{0}, taken{0};
  int moves = 0;

  Counted() = default;
  Counted(Counted&& from) noexcept : moves(from.moves + 1) {
    if (moves == 1) {
      const int now = ++held;
      if (now > mostHeld) mostHeld = now;
    } else if (moves == 2) {
      --held;
      ++taken;
    }
  }
  Counted& operator=(Counted&&) = delete;
};

class ChannelTest : public testing::TestWithParam<size_t> {};

// The taker keeps parking on an empty queue while values keep coming, which
// is when a second value could slip in before it wakes.
TEST_P(ChannelTest, ParkedTakerDoesNotWidenTheQueue) {
  const size_t capacity = GetParam();
  constexpr int kValues = 20000;
  Counted::mostHeld = 0;
  Counted::taken = 0;
  Channel<Counted> ch(capacity);
  std::thread taker([&] {
    for (int i = 0; i < kValues; ++i) (void)ch.Take();
  });
  for (int put = 1; put <= kValues; ++put) {
    ch.Put(Counted{});
    // A rendezvous returns only once its value has been taken.
    if (capacity == 0) {
      ASSERT_GE(Counted::taken.load(), put);
    }
  }
  taker.join();
  EXPECT_LE(Counted::mostHeld.load(), static_cast<int>(std::max<size_t>(capacity, 1)));
}

INSTANTIATE_TEST_SUITE_P(Capacities, ChannelTest, testing::Values(size_t{0}, size_t{1}),
                         [](const auto& info) { return "Capacity" + std::to_string(info.param); });

}  // namespace
