// Watches one child program and reports its end to the application.
#pragma once

#include <wx/process.h>

#include <memory>
#include <string>

#include "app/child_output.h"

class VaskNxProcess : public wxProcess {
 public:
  VaskNxProcess(wxEvtHandler* handler, wxEventType eventType);
  ~VaskNxProcess() override;

  // Runs on the main thread when the child ends: notes how it ended and
  // queues a command event of `eventType` (identifier 0) to `handler`. The
  // watcher stays alive for its owner to delete.
  void OnTerminate(int pid, int status) override;

  // Sends the kill signal to the child, with wxKILL_CHILDREN to the process
  // group that it leads as well; nothing once its end has been seen, when
  // its pid may already be another program's.
  void KillChild(wxKillFlags flags);

  // Redirects the child's streams, which are then passed on to the
  // launcher's own (ChildOutput); call before the start.
  void KeepOutput();
  // Once the child has ended: its exit status, and what it said on its
  // error stream (ChildOutput::Errors) when its output was kept.
  int ExitStatus() const { return exitStatus; }
  std::string ErrorText() const;

 private:
  wxEvtHandler* handler;
  wxEventType eventType;
  std::unique_ptr<ChildOutput> output;
  int exitStatus = 0;
  bool ended = false;
};
