/*
 * Runs the web proxy's session request on a worker thread and reports the result through
 * worker_reports::Post, which drops it once the handler has closed.
 */
#include "service/session_request_thread.h"

#include "events/events.h"
#include "service/worker_reports.h"

SessionRequestThread::SessionRequestThread(wxEvtHandler* handler, VaskNxServer server,
                                           VaskNxLogin login, WebsockSessionSettings settings)
    : handler(handler),
      server(std::move(server)),
      login(std::move(login)),
      settings(std::move(settings)) {}

wxThread::ExitCode SessionRequestThread::Entry() {
  std::string failure;
  try {
    const VaskNxSession session = WebsockDesktopSession(settings).Request(server, login);
    worker_reports::Post(handler, EVT_SESSION_GRANTED, ServerAndSession(server, session));
    return reinterpret_cast<ExitCode>(0);
  } catch (const std::string& text) {
    // A thrown text becomes the failure message; any other exception the generic one.
    failure = text;
  } catch (...) {
    failure = "An error has occurred";
  }
  worker_reports::Post(handler, EVT_SESSION_FAILED, failure);
  // Exit code 1 marks failure; the failure event is posted after the catch.
  return reinterpret_cast<ExitCode>(1);
}
