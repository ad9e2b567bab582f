#include "service/worker_reports.h"

#include <mutex>
#include <set>

namespace worker_reports {
namespace {

std::mutex mutex;
std::set<wxEvtHandler*> open;

}  // namespace

void Open(wxEvtHandler* handler) {
  std::lock_guard lock(mutex);
  open.insert(handler);
}

void Close(wxEvtHandler* handler) {
  std::lock_guard lock(mutex);
  open.erase(handler);
}

void Queue(wxEvtHandler* handler, wxEvent* event) {
  std::lock_guard lock(mutex);
  if (open.contains(handler)) {
    wxQueueEvent(handler, event);
  } else {
    delete event;
  }
}

}  // namespace worker_reports
