// Which clicks on the connect button act, with a double-click time of
// 400 ms: the steps of each case at the launcher's own times (ms), the
// presses with the windowing system's stamps.
#include "ui/click_guard.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// One event fed to the guard; only the fields that its kind uses are set.
struct Step {
  char what;  // 'm': the meaning changes; 'p': a press; 'c': a click
  // Milliseconds on the launcher's clock, counted from the test's origin.
  int at;
  const char* meaning = "";
  // The windowing system's own unsigned 32-bit press time, which may wrap and is set only for
  // presses.
  uint32_t stamp = 0;
};

struct Case {
  const char* what;
  std::vector<Step> steps;
  // For example "10" means the first click acts and the second does not.
  std::string acts;  // one digit a click: 1 when it acts
};

// Stamps decide double clicks: 5000 then 5100 is 100 ms apart, under 400, so "10" holds even with
// the presses handled 1000 ms apart. 5000 then 5600 gives "11". 5000 then 5400 lies exactly 400
// apart and also gives "11". 0xFFFFFF00 then 0x10 differ by 272 in unsigned arithmetic, so "10".
// After a change of meaning at 1000, a press at 1200 is refused. A press at 1500 follows the one
// before by 300 ms of stamps and is refused. The one at 5800 acts.
TEST(ClickGuard, AClickActsOnlyOnWhatTheButtonMeantWhenPressedAndSeen) {
  const Case cases[] = {
      {"one click", {{'p', 1000, "Connect", 5000}, {'c', 1010, "Connect"}}, "1"},
      {"a double click on Disconnect, the button Connect again in between",
       {{'p', 1000, "Disconnect", 5000},
        {'c', 1010, "Disconnect"},
        {'m', 1010},
        {'m', 1050},
        {'p', 1100, "Connect", 5100},
        {'c', 1110, "Connect"}},
       "10"},
      {"presses handled late: the stamps tell the double click",
       {{'p', 1000, "Disconnect", 5000},
        {'c', 1010, "Disconnect"},
        {'p', 2000, "Disconnect", 5100},
        {'c', 2010, "Disconnect"}},
       "10"},
      {"presses handled together: the stamps tell two clicks",
       {{'p', 1000, "Disconnect", 5000},
        {'c', 1010, "Disconnect"},
        {'p', 1020, "Disconnect", 5600},
        {'c', 1030, "Disconnect"}},
       "11"},
      {"clicks the double-click time apart",
       {{'p', 1000, "Connect", 5000},
        {'c', 1010, "Connect"},
        {'p', 1400, "Connect", 5400},
        {'c', 1410, "Connect"}},
       "11"},
      {"a press just after the meaning changed, and a third one",
       {{'m', 1000},
        {'p', 1200, "Connect", 5000},
        {'c', 1210, "Connect"},
        {'p', 1500, "Connect", 5300},
        {'c', 1510, "Connect"},
        {'p', 2000, "Connect", 5800},
        {'c', 2010, "Connect"}},
       "001"},
      {"the meaning changed while the button was held",
       {{'p', 1000, "Disconnect", 5000}, {'m', 1500}, {'c', 2000, "Connect"}},
       "0"},
      {"keyboard activations, timed by the launcher",
       {{'c', 1000, "Connect"}, {'c', 1100, "Connect"}, {'c', 1600, "Connect"}},
       "101"},
      {"stamps that wrap around",
       {{'p', 1000, "Connect", 0xFFFFFF00},
        {'c', 1010, "Connect"},
        {'p', 1100, "Connect", 0x10},
        {'c', 1110, "Connect"}},
       "10"},
  };
  // A default time point is the clock's epoch, so each step's time is origin plus its offset.
  const ClickGuard::Clock::time_point origin{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh guard per case, so no press or change carries over between cases.
    ClickGuard guard;
    std::string acts;
    for (const Step& step : c.steps) {
      const auto at = origin + milliseconds(step.at);
      if (step.what == 'm') guard.MeaningChanged(at);
      if (step.what == 'p') guard.Pressed(at, step.stamp, step.meaning);
      // A click is judged against the meaning it reports, with 400 ms as the double-click time.
      if (step.what == 'c') acts += guard.Acts(at, step.meaning, milliseconds(400)) ? '1' : '0';
    }
    EXPECT_EQ(acts, c.acts);
  }
}

}  // namespace
