// Worker threads report to a handler by pointer, and the handler (the
// application) stops taking reports once its exit has begun, while a worker
// may still run. A handler takes reports from workers only while it is open;
// a report to it at any other time is dropped before any event is made, so
// that a late worker touches none of the toolkit's objects.
#pragma once

#include <wx/event.h>

#include <mutex>

#include "events/events.h"

namespace worker_reports {

void Open(wxEvtHandler* handler);
// Once Close returns, no worker queues anything to `handler` any more.
void Close(wxEvtHandler* handler);

namespace detail {
std::unique_lock<std::mutex> LockIfOpen(wxEvtHandler* handler);
}

// Queues the thread event of `type` with a copy of `payload` and `sender` as
// its extra long when `handler` is open; false when the report was dropped.
template <typename T>
bool Post(wxEvtHandler* handler, wxEventType type, const T& payload, long sender = 0) {
  const std::unique_lock lock = detail::LockIfOpen(handler);
  if (!lock) return false;
  wxThreadEvent* event = MakeThreadEvent(type, payload);
  event->SetExtraLong(sender);
  wxQueueEvent(handler, event);
  return true;
}

// Runs `action` when `handler` is open, and Close waits for it to end;
// false when it did not run.
template <typename Action>
bool IfOpen(wxEvtHandler* handler, Action&& action) {
  const std::unique_lock lock = detail::LockIfOpen(handler);
  if (!lock) return false;
  action();
  return true;
}

// Keeps `handler` open for the lifetime of this object.
class Scope {
 public:
  explicit Scope(wxEvtHandler* handler) : handler(handler) { Open(handler); }
  ~Scope() { Close(handler); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  wxEvtHandler* handler;
};

}  // namespace worker_reports
