// The web proxy's session request on a worker thread of its own, so that a
// slow or silent web proxy never holds the window.
#pragma once

#include <wx/event.h>

#include "service/records.h"
#include "service/websock_desktop_session.h"
#include "service/worker.h"

// It queues exactly one of EVT_SESSION_GRANTED (ServerAndSession) and
// EVT_SESSION_FAILED (the text).
class SessionRequestThread final : public Worker {
 public:
  // `settings` are made by the caller: finding the installation's files is
  // the main thread's work.
  SessionRequestThread(wxEvtHandler* handler, VaskNxServer server, VaskNxLogin login,
                       WebsockSessionSettings settings);

 protected:
  ExitCode Entry() override;

 private:
  wxEvtHandler* handler;
  VaskNxServer server;
  VaskNxLogin login;
  WebsockSessionSettings settings;
};
