// One print job: the print command for one downloaded file, and the watcher
// that reports when the command ends; and the jobs that run now.
#pragma once

#include <wx/event.h>
#include <wx/process.h>
#include <wx/string.h>

#include <set>
#include <string>

#include "app/print_document.h"

class PrintJobs;

class VaskNxPrintJob : public wxProcess {
 public:
  VaskNxPrintJob(wxEvtHandler* handler, PrintDocument document, wxEventType eventType,
                 PrintJobs* jobs = nullptr);

  // Runs on the main thread when the print command ends: queues a command
  // event of `eventType` (identifier 0) to `handler` and frees the job. A
  // command that printed removes the file; one that failed or was killed
  // keeps its document (KeepDocument), and the event's string says so
  // (PrintFailure). A job that was ended (PrintJobs::EndAll) reports nothing.
  void OnTerminate(int pid, int status) override;

  const wxString& File() const { return document.file; }

 private:
  // What the command wrote on its error stream, or how it ended.
  wxString Reason(int status);

  wxEvtHandler* handler;
  PrintDocument document;
  wxEventType eventType;
  friend class PrintJobs;
  // Null once its jobs have gone.
  PrintJobs* jobs;
  bool ended = false;
};

// The printer status for a document that was not printed and is kept at
// `kept`.
wxString PrintFailure(const wxString& reason, const wxString& kept);

// The print commands that run now, each watched by its VaskNxPrintJob.
class PrintJobs {
 public:
  PrintJobs() = default;
  // Jobs still running then report to nobody.
  ~PrintJobs();
  PrintJobs(const PrintJobs&) = delete;
  PrintJobs& operator=(const PrintJobs&) = delete;

  // Prints the document on `printer` with CUPS's lp, its name the job's
  // title, started from an argument list in the current working directory
  // as the leader of a process group of its own; EVT_PRINT_JOB_END follows
  // when lp ends. False when lp cannot be started.
  bool Start(wxEvtHandler* handler, const std::string& printer, const PrintDocument& document);

  // True once every job's command has ended, those ended by EndAll too.
  bool Empty() const { return running.empty(); }
  bool Prints(const wxString& file) const;

  // Ends every job that still runs, lp with its process group, and keeps
  // each one's document (KeepDocument). Their ends are not reported.
  void EndAll();

 private:
  friend class VaskNxPrintJob;
  void Forget(VaskNxPrintJob* job) { running.erase(job); }

  std::set<VaskNxPrintJob*> running;
};
