// How the launcher reads a forwarding ssh's progress (it runs with -v).
#pragma once

#include <cstddef>

namespace ssh_progress {

// Longer lines are cut: ssh's own lines are short, and the server's banner
// is not to grow the launcher without bound.
inline constexpr size_t kLongestLine = 4096;
// Bytes read in one turn of the event loop, so that a chatty ssh does not
// hold the window, and the time between turns.
inline constexpr size_t kReadPerTurn = 65536;
inline constexpr int kTurnMs = 50;

}  // namespace ssh_progress
