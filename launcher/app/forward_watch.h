// Watches a forwarding ssh child (run with -v) until all of its forwards
// listen, and drains its progress for the rest of its life so that ssh
// never blocks on a full pipe.
#pragma once

#include <wx/stream.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>

// What ssh's progress lines tell about the forwards.
class ForwardProgress {
 public:
  explicit ForwardProgress(std::set<int> localPorts);

  // Takes one line; true once every port has listened and ssh has entered
  // its session. A listening line comes before the bind: only the session,
  // which ssh enters after its last forward has bound (and, with
  // ExitOnForwardFailure, never after a failed one), tells that they hold.
  bool Take(const std::string& line);
  // ssh's own account of a failure: the line of a failed bind, which names
  // the port, else its last line that is not a debug line.
  const std::string& Reason() const { return reason; }

 private:
  std::set<int> waiting;
  std::string reason;
  bool bindFailed = false;
};

// Reads `errors` on the main thread, a little at a time, and takes what
// comes on `output` unread. Calls `ready` once all forwards are up, or
// `failed` with a text when ssh ends first or `limit` runs out; either is
// called at most once, and neither after Cancel.
class ForwardWatch : private wxTimer {
 public:
  ForwardWatch(wxInputStream& errors, wxInputStream& output, std::set<int> localPorts,
               std::chrono::milliseconds limit, std::function<void()> ready,
               std::function<void(const std::string&)> failed);
  ~ForwardWatch() override;

  bool IsWaiting() const { return waiting; }
  // Reads what is left and stops: for a child that has ended, whose
  // forwards are gone whatever it said before.
  void Finish();
  // No more calls; the stream is still drained.
  void Cancel() { waiting = false; }

 private:
  void Notify() override;
  // Reads what the stream holds now; false at its end.
  bool ReadAvailable();
  bool ReadLines();
  void TakeByte(char c);
  std::string WithReason(const std::string& text) const;
  void Fail(const std::string& text);

  wxInputStream& errors;
  wxInputStream& output;
  ForwardProgress progress;
  std::chrono::steady_clock::time_point deadline;
  std::chrono::milliseconds limit;
  std::function<void()> ready;
  std::function<void(const std::string&)> failed;
  std::string line;
  bool waiting = true;
  bool reading = false;
  bool forwardsUp = false;
};
