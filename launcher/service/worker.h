// The launcher's worker threads: joinable, so that the application, which
// owns them all, joins each before the program ends, and stoppable on
// request.
#pragma once

#include <wx/thread.h>

#include <atomic>

class Worker : public wxThread {
 public:
  Worker() : wxThread(wxTHREAD_JOINABLE) {}

  // Asks the worker to stop; never waits. A worker that blocks where the
  // flag is not looked at ends that wait here as well.
  virtual void RequestStop() { stopRequested = true; }
  bool TestDestroy() override { return stopRequested || wxThread::TestDestroy(); }

 private:
  // Stopping goes through RequestStop: Delete would join the thread here.
  using wxThread::Delete;

  std::atomic<bool> stopRequested{false};
};
