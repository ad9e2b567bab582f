// Which clicks on a button whose meaning changes are meant for what it
// means now: a click acts on what the button meant when it was pressed, and
// only once the user could see that meaning. The second click of a double
// click, a press within the double-click time after the meaning changed,
// and a click whose meaning changed while the button was held do nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class ClickGuard {
 public:
  using Clock = std::chrono::steady_clock;

  void MeaningChanged(Clock::time_point now) { changedAt = now; }
  // A mouse press on the button showing `meaning`; `stamp` is the press
  // event's time in milliseconds, as the windowing system counts them.
  void Pressed(Clock::time_point now, uint32_t stamp, const std::string& meaning);
  // The click that follows, or a keyboard activation (no press seen): tells
  // whether it acts on the button's `meaning`.
  bool Acts(Clock::time_point now, const std::string& meaning,
            std::chrono::milliseconds doubleClickTime);

 private:
  struct Press {
    Clock::time_point at;
    std::optional<uint32_t> stamp;  // none for a keyboard activation
    std::string meaning;
  };
  static std::chrono::milliseconds Apart(const Press& earlier, const Press& later);

  std::optional<Clock::time_point> changedAt;
  std::optional<Press> pressed;  // the press whose click has not come yet
  std::optional<Press> previous;
};
