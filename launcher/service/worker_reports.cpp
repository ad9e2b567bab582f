#include "service/worker_reports.h"

#include <set>

namespace worker_reports {
namespace {

struct OpenHandlers {
  std::mutex mutex;
  std::set<wxEvtHandler*> handlers;
};

// Never destroyed: a worker that the exit could not join may still report
// while the program's static objects go away.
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

// The lock is held while the report is queued, so that Close waits for it.
std::unique_lock<std::mutex> detail::LockIfOpen(wxEvtHandler* handler) {
  std::unique_lock lock(State().mutex);
  if (!State().handlers.contains(handler)) lock.unlock();
  return lock;
}

}  // namespace worker_reports
