#include "ui/click_guard.h"

using std::chrono::milliseconds;

void ClickGuard::Pressed(Clock::time_point now, uint32_t stamp, const std::string& meaning) {
  pressed = Press{now, stamp, meaning};
}

bool ClickGuard::Acts(Clock::time_point now, const std::string& meaning,
                      milliseconds doubleClickTime) {
  const Press press = pressed.value_or(Press{now, std::nullopt, meaning});
  pressed.reset();
  const bool secondClick = previous && Apart(*previous, press) < doubleClickTime;
  previous = press;
  if (secondClick || press.meaning != meaning) return false;
  return !changedAt || press.at - *changedAt >= doubleClickTime;
}

// By the windowing system's stamps when both presses have one: they tell the
// user's own timing, also when the launcher handles the presses late.
milliseconds ClickGuard::Apart(const Press& earlier, const Press& later) {
  if (earlier.stamp && later.stamp) return milliseconds(uint32_t(*later.stamp - *earlier.stamp));
  return std::chrono::duration_cast<milliseconds>(later.at - earlier.at);
}
