#include "service/worker_reports.h"

#include <mutex>
#include <set>

namespace worker_reports {
namespace {

struct OpenHandlers {
  std::mutex mutex;
  std::set<wxEvtHandler*> handlers;
};

// Never destroyed: a detached worker may still report while the program's
// static objects go away at exit.
OpenHandlers& State() {
  static auto* open = new OpenHandlers;
  return *open;
}

}  // namespace

void Open(wxEvtHandler* handler) {
  std::lock_guard lock(State().mutex);
  State().handlers.insert(handler);
}

void Close(wxEvtHandler* handler) {
  std::lock_guard lock(State().mutex);
  State().handlers.erase(handler);
}

void Queue(wxEvtHandler* handler, wxEvent* event) {
  std::lock_guard lock(State().mutex);
  if (State().handlers.contains(handler)) {
    wxQueueEvent(handler, event);
  } else {
    delete event;
  }
}

}  // namespace worker_reports
