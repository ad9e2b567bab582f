// Stands in for the application towards tunnels: keeps each event of the
// session, and on a tunnel's last event joins and frees that tunnel.
#pragma once

#include <wx/app.h>
#include <wx/evtloop.h>

#include <chrono>
#include <string>
#include <vector>

#include "events/events.h"
#include "service/worker_reports.h"
#include "ssh/ssh_tunnel.h"

struct TunnelEvent {
  wxEventType type;
  std::string text;  // the text payload, the session's cookie, or the login's user
  std::chrono::steady_clock::time_point at;
};

class TunnelRecorder : public wxEvtHandler {
 public:
  TunnelRecorder() {
    Bind(EVT_SESSION_READY,
         [this](wxThreadEvent& e) { Add(e, e.GetPayload<VaskNxSession>().GetCookie()); });
    Bind(EVT_SESSION_CONNECTED,
         [this](wxThreadEvent& e) { Add(e, e.GetPayload<VaskNxLogin>().GetUsername()); });
    for (wxEventType type : {EVT_SESSION_FINISHED, EVT_SESSION_FAILED}) {
      Bind(wxEventTypeTag<wxThreadEvent>(type), [this](wxThreadEvent& e) {
        Add(e, e.GetPayload<std::string>());
        if (SshTunnel* ended = SshTunnel::EndedTunnel(e)) {
          ended->Wait();
          delete ended;
          ++freed;
        }
      });
    }
    worker_reports::Open(this);
  }
  ~TunnelRecorder() override { worker_reports::Close(this); }

  // Handles events until `count` have come or `limit` has passed.
  bool WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (events.size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->DispatchTimeout(10);
      wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
    return true;
  }

  std::vector<wxEventType> Types() const {
    std::vector<wxEventType> types;
    for (const TunnelEvent& e : events) types.push_back(e.type);
    return types;
  }

  std::vector<TunnelEvent> events;
  int freed = 0;

 private:
  void Add(wxThreadEvent& e, std::string text) {
    events.push_back({e.GetEventType(), std::move(text), std::chrono::steady_clock::now()});
  }
};
