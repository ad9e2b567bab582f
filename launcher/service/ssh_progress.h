// What the launcher reads of a forwarding ssh's progress (it runs with -v),
// and how much of it at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace ssh_progress {

// Followed by the port and a full stop. ssh reports a listening forward
// before it binds it.
inline constexpr std::string_view kListening =
    "debug1: Local forwarding listening on 127.0.0.1 port ";
// ssh enters its session only after its last forward has bound, and with
// ExitOnForwardFailure never after a failed one.
inline constexpr std::string_view kSession = "debug1: Entering interactive session.";
// Longer lines are cut: ssh's own lines are short, and the server's banner
// is not to grow the launcher without bound.
inline constexpr size_t kLongestLine = 4096;
// Bytes read in one turn of the event loop, so that a chatty ssh does not
// hold the window, and the time between turns.
inline constexpr size_t kReadPerTurn = 65536;
inline constexpr int kTurnMs = 50;

}  // namespace ssh_progress
