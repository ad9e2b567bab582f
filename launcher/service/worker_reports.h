// Worker threads report to a handler by pointer, and the handler (the
// application) can be destroyed while a worker still runs: a login still
// waiting for the broker at exit. A handler takes reports from workers only
// while it is open; an event queued to it at any other time is dropped.
#pragma once

#include <wx/event.h>

#include "events/events.h"

namespace worker_reports {

void Open(wxEvtHandler* handler);
// Once Close returns, no worker queues anything to `handler` any more.
void Close(wxEvtHandler* handler);

// Queues `event` to `handler` when it is open, else deletes it.
void Queue(wxEvtHandler* handler, wxEvent* event);

// Queues the thread event of `type` with a copy of `payload`, as Queue does.
template <typename T>
void Post(wxEvtHandler* handler, wxEventType type, const T& payload) {
  Queue(handler, MakeThreadEvent(type, payload));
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
