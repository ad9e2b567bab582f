// One print job: the print command for one downloaded file, and the watcher
// that removes the file and reports when the command ends.
#pragma once

#include <wx/event.h>
#include <wx/process.h>
#include <wx/string.h>

#include <string>

class VaskNxPrintJob : public wxProcess {
 public:
  VaskNxPrintJob(wxEvtHandler* handler, const wxString& file, wxEventType eventType);

  // Runs on the main thread when the print command ends, however it ended:
  // removes the file, queues a command event of `eventType` (identifier 0)
  // to `handler` and frees the job.
  void OnTerminate(int pid, int status) override;

 private:
  wxEvtHandler* handler;
  wxString file;
  wxEventType eventType;
};

// Prints `file` on `printer` with CUPS's lp, started from an argument list
// in the current working directory; EVT_PRINT_JOB_END follows when lp ends.
void StartPrintJob(wxEvtHandler* handler, const std::string& printer, const wxString& file);
