// Stands in for the application: records what the printing worker reports
// and, like the application, frees each worker on its end event.
#pragma once

#include <wx/app.h>
#include <wx/event.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "events/events.h"
#include "service/worker_reports.h"
#include "ssh/sftp_thread.h"

namespace printtest {

// One recorded event: its type, and the text taken from its payload.
struct Report {
  wxEventType type;
  std::string text;
};

class EventRecorder : public wxEvtHandler {
 public:
  EventRecorder() {
    // These three types carry a string payload, which is kept unchanged as the report's text.
    for (auto type : {EVT_PRINTER_FAILED, EVT_PRINTER_CONNECTED, EVT_PRINTER_STATUS})
      Bind(type, [this](wxThreadEvent& e) { Add(e, e.GetPayload<std::string>()); });
    // A job's payload is a DownloadedFile; its path in UTF-8 becomes the text that Jobs() returns.
    Bind(EVT_PRINTER_JOB,
         [this](wxThreadEvent& e) { Add(e, e.GetPayload<DownloadedFile>().path.utf8_string()); });
    // Wait joins the worker's thread before delete frees it. Setting `finished` lets tests pump
    // until the worker is gone.
    Bind(EVT_PRINTER_FINISHED, [this](wxThreadEvent& e) {
      Add(e, e.GetPayload<std::string>());
      SftpThread* worker = SftpThread::FinishedWorker(e);
      worker->Wait();
      delete worker;
      finished = true;
    });
    // This runs after every Bind, so no report comes in before its handler is bound. Closing in
    // the destructor stops reports from reaching a destroyed recorder.
    worker_reports::Open(this);
  }
  ~EventRecorder() override { worker_reports::Close(this); }

  // Handles queued events until `done` holds or `seconds` pass.
  bool PumpUntil(const std::function<bool()>& done, double seconds) {
    // `done` is tested after each round of handling, so an event handled in the last round still
    // counts. With 1.5 s and 20 ms sleeps, that is at most about 75 rounds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      wxAppConsole::GetInstance()->ProcessPendingEvents();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      wxMilliSleep(20);
    }
  }

  void PumpFor(double seconds) {
    // The condition never holds, so this handles everything that arrives within `seconds` and then
    // lets a test check that nothing more came.
    PumpUntil([] { return false; }, seconds);
  }

  // An empty `text` counts every report of `type`; otherwise only reports with exactly that text
  // are counted.
  size_t Count(wxEventType type, const std::string& text = {}) const {
    size_t n = 0;
    for (const Report& r : reports)
      if (r.type == type && (text.empty() || r.text == text)) ++n;
    return n;
  }

  std::vector<std::string> Jobs() const {
    std::vector<std::string> paths;
    for (const Report& r : reports)
      if (r.type == EVT_PRINTER_JOB) paths.push_back(r.text);
    return paths;
  }

  std::vector<Report> reports;
  bool finished = false;

 private:
  void Add(wxThreadEvent& event, std::string text) {
    reports.push_back({event.GetEventType(), std::move(text)});
  }
};

}  // namespace printtest
