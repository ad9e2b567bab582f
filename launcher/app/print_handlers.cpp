// The main thread's side of printing: the worker's reports and the jobs.
#include <wx/msgdlg.h>

#include "app/app.h"
#include "app/print_job.h"
#include "ssh/sftp_thread.h"
#include "ui/frame.h"

void VaskNxApp::OnPrinterFailed(wxThreadEvent& event) {
  wxMessageBox(wxString::FromUTF8(event.GetPayload<std::string>()), "Printing failed");
}

// Every worker's last event: the worker has ended, so it is joined (at once)
// and freed here. A worker that was replaced while it finished its last pass
// leaves the current one and the status alone.
void VaskNxApp::OnPrinterFinished(wxThreadEvent& event) {
  SftpThread* ended = SftpThread::FinishedWorker(event);
  const bool current = !ended || ended == printerThread;
  if (ended) workers.Join(ended);
  if (!current) return;
  printerThread = nullptr;
  frame->SetPrinterStatus("Not Connected");
}

void VaskNxApp::OnPrinterConnected(wxThreadEvent&) { frame->SetPrinterStatus("Connected"); }

// Each file goes to the printer selected now, not when the connection began.
void VaskNxApp::OnPrinterJob(wxThreadEvent& event) { Print(event.GetPayload<wxString>()); }

void VaskNxApp::Print(const wxString& file) {
  if (StartPrintJob(this, frame->GetSelectedPrinter(), file)) {
    ++printJobs;
    frame->SetPrinterStatus("Printing");
  } else {
    frame->SetPrinterStatus(
        PrintFailure("The print command cannot be started", file).utf8_string());
  }
}

void VaskNxApp::OnPrinterStatus(wxThreadEvent& event) {
  frame->SetPrinterStatus(event.GetPayload<std::string>());
}

// A job that failed leaves its text up until the next one.
void VaskNxApp::OnPrintJobEnd(wxCommandEvent& event) {
  --printJobs;
  const wxString failure = event.GetString();
  frame->SetPrinterStatus(failure.empty() ? std::string("Connected") : failure.utf8_string());
}
