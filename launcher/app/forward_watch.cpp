#include "app/forward_watch.h"

#include <utility>

#include "platform/listening_sockets.h"
#include "service/ssh_progress.h"

using namespace ssh_progress;

void SshFailureReason::Take(const std::string& line) {
  if (!line.empty() && !line.starts_with("debug") && !bindFailed) {
    reason = line;
    bindFailed = line.starts_with("bind ");
  }
}

ForwardWatch::ForwardWatch(long pid, wxInputStream& errors, wxInputStream& output,
                           std::set<int> localPorts, std::chrono::milliseconds limit,
                           std::function<void()> ready,
                           std::function<void(const std::string&)> failed)
    : pid(pid),
      errors(errors),
      output(output),
      localPorts(std::move(localPorts)),
      deadline(std::chrono::steady_clock::now() + limit),
      limit(limit),
      ready(std::move(ready)),
      failed(std::move(failed)) {
  Start(kTurnMs);
}

ForwardWatch::~ForwardWatch() { Stop(); }

void ForwardWatch::Finish() {
  Stop();
  ReadAvailable();
  Fail(WithReason("The ssh tunnel ended before its forwards were ready"));
}

void ForwardWatch::Notify() {
  // A box shown by a callback runs the event loop, and this timer with it.
  if (reading) return;
  if (!ReadAvailable()) {
    Stop();
    Fail(WithReason("The ssh tunnel ended before its forwards were ready"));
  } else if (waiting && ListensOnAll(pid, localPorts)) {
    waiting = false;
    ready();
  } else if (waiting && std::chrono::steady_clock::now() > deadline) {
    Fail("The ssh tunnel's forwards were not ready after " + std::to_string(limit.count() / 1000) +
         " seconds");
  }
}

bool ForwardWatch::ReadAvailable() {
  reading = true;
  const bool open = ReadLines();
  reading = false;
  return open;
}

bool ForwardWatch::ReadLines() {
  char buffer[4096];
  // What a remote command prints is not looked at, but taken all the same.
  for (size_t bytes = 0; bytes < kReadPerTurn && output.CanRead(); bytes += sizeof buffer) {
    if (output.Read(buffer, sizeof buffer).LastRead() == 0) break;
  }
  for (size_t bytes = 0; bytes < kReadPerTurn; bytes += sizeof buffer) {
    if (!errors.CanRead()) return !errors.Eof();
    const size_t read = errors.Read(buffer, sizeof buffer).LastRead();
    if (read == 0) return false;
    for (size_t i = 0; i < read; ++i) TakeByte(buffer[i]);
  }
  return true;
}

void ForwardWatch::TakeByte(char c) {
  if (c != '\n') {
    if (line.size() < kLongestLine) line += c;
    return;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  reason.Take(line);
  line.clear();
}

// Only an ssh that ended has given its reason; one that still waits for
// the server may have said no more than its version.
std::string ForwardWatch::WithReason(const std::string& text) const {
  return reason.Reason().empty() ? text : text + ": " + reason.Reason();
}

void ForwardWatch::Fail(const std::string& text) {
  if (!waiting) return;
  waiting = false;
  failed(text);
}
