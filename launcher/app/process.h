// Watches one child program and reports its end to the application.
#pragma once

#include <wx/process.h>

class VaskNxProcess : public wxProcess {
 public:
  VaskNxProcess(wxEvtHandler* handler, wxEventType eventType);

  // Runs on the main thread when the child ends: queues a command event of
  // `eventType` (identifier 0) to `handler`. How the child ended is not
  // passed on, and the watcher stays alive for its owner to delete.
  void OnTerminate(int pid, int status) override;

 private:
  wxEvtHandler* handler;
  wxEventType eventType;
};
