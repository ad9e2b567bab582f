// A handler for the launcher's thread events that keeps a copy of each, and
// pumps the toolkit until enough of them have arrived.
#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "events/events.h"
#include "service/worker_reports.h"

class EventRecorder : public wxEvtHandler {
 public:
  EventRecorder() {
    for (wxEventType type : {EVT_LOGIN_FAILED, EVT_LOGIN_SUCCEEDED, EVT_UPDATE_AVAILABLE,
                             EVT_SESSION_READY, EVT_SESSION_CONNECTED, EVT_SESSION_FINISHED}) {
      Bind(wxEventTypeTag<wxThreadEvent>(type), &EventRecorder::Record, this);
    }
    worker_reports::Open(this);
  }
  ~EventRecorder() override { worker_reports::Close(this); }

  // Handles what is queued now, without waiting.
  void HandleQueued() { wxAppConsole::GetInstance()->ProcessPendingEvents(); }

  // Pumps until `count` events have arrived or `limit` has passed.
  bool WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return Pump([&] { return events.size() >= count; }, limit);
  }

  static bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->DispatchTimeout(10);
      wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
    return true;
  }

  std::vector<std::unique_ptr<wxThreadEvent>> events;

 private:
  void Record(wxThreadEvent& event) {
    events.emplace_back(static_cast<wxThreadEvent*>(event.Clone()));
  }
};
