// Watches a forwarding ssh child (run with -v) until it listens on all of
// its forwards' ports, and drains its progress for the rest of its life so
// that ssh never blocks on a full pipe.
#pragma once

#include <wx/stream.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>

// What ssh's progress lines tell of a failure. Whether a forward is up is
// never read from them: the server's login banner comes on the same stream
// and may say anything.
class SshFailureReason {
 public:
  // Takes one line.
  void Take(const std::string& line);
  // ssh's own account of a failure: the line of a failed bind, which names
  // the port, else its last line that is not a debug line.
  const std::string& Reason() const { return reason; }

 private:
  std::string reason;
  bool bindFailed = false;
};

// Reads `errors` on the main thread, a little at a time, and takes what
// comes on `output` unread. Calls `ready` once ssh, process `pid`, itself
// listens on every one of `localPorts`, or `failed` with a text when ssh
// ends first or `limit` runs out; either is called at most once, and
// neither after Cancel.
class ForwardWatch : private wxTimer {
 public:
  ForwardWatch(long pid, wxInputStream& errors, wxInputStream& output, std::set<int> localPorts,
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

  long pid;
  wxInputStream& errors;
  wxInputStream& output;
  std::set<int> localPorts;
  SshFailureReason reason;
  std::chrono::steady_clock::time_point deadline;
  std::chrono::milliseconds limit;
  std::function<void()> ready;
  std::function<void(const std::string&)> failed;
  std::string line;
  bool waiting = true;
  bool reading = false;
};
