// One print job: the print command for one downloaded file, and the watcher
// that reports when the command ends.
#pragma once

#include <wx/event.h>
#include <wx/process.h>
#include <wx/string.h>

#include <string>

class VaskNxPrintJob : public wxProcess {
 public:
  VaskNxPrintJob(wxEvtHandler* handler, const wxString& file, wxEventType eventType);

  // Runs on the main thread when the print command ends: queues a command
  // event of `eventType` (identifier 0) to `handler` and frees the job. A
  // command that printed removes the file; one that failed or was killed
  // keeps it, and the event's string says so (PrintFailure).
  void OnTerminate(int pid, int status) override;

 private:
  // What the command wrote on its error stream, or how it ended.
  wxString Reason(int status);

  wxEvtHandler* handler;
  wxString file;
  wxEventType eventType;
};

// The printer status for a document that was not printed and is kept.
wxString PrintFailure(const wxString& reason, const wxString& file);

// Prints `file` on `printer` with CUPS's lp, started from an argument list
// in the current working directory; EVT_PRINT_JOB_END follows when lp ends.
// False when lp cannot be started; the file is then kept.
bool StartPrintJob(wxEvtHandler* handler, const std::string& printer, const wxString& file);
