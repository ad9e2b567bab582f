// The main thread's side of printing: the worker's reports and the jobs.
#include "app/app.h"
#include "app/kept_documents.h"
#include "app/print_job.h"
#include "ssh/sftp_thread.h"
#include "ui/frame.h"

void VaskNxApp::OnPrinterFailed(wxThreadEvent& event) {
  ShowMessage(wxString::FromUTF8(event.GetPayload<std::string>()), "Printing failed");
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
  printerConnected = false;
  frame->SetPrinterStatus("Not Connected");
}

void VaskNxApp::OnPrinterConnected(wxThreadEvent&) {
  printerConnected = true;
  frame->SetPrinterStatus("Connected");
  PrintKeptDocuments();
}

// One that prints already is not started again; one whose print fails
// stays kept for the next sign-in.
void VaskNxApp::PrintKeptDocuments() {
  for (const wxString& document : KeptDocuments()) {
    if (!printJobs.Prints(document)) Print(document);
  }
}

// Each file goes to the printer selected now, not when the connection began.
void VaskNxApp::OnPrinterJob(wxThreadEvent& event) { Print(event.GetPayload<wxString>()); }

void VaskNxApp::Print(const wxString& file) {
  if (printJobs.Start(this, frame->GetSelectedPrinter(), file)) {
    frame->SetPrinterStatus("Printing");
  } else {
    frame->SetPrinterStatus(
        PrintFailure("The print command cannot be started", file).utf8_string());
  }
}

void VaskNxApp::OnPrinterStatus(wxThreadEvent& event) {
  const std::string text = event.GetPayload<std::string>();
  if (text == kReconnectingStatus) printerConnected = false;
  frame->SetPrinterStatus(text);
}

// A job that failed leaves its text up until the next one. One that printed
// shows the state of the connection: "Connected" only while the worker is
// signed in, "Not Connected" once none runs, and otherwise what the worker
// last said of its connecting.
void VaskNxApp::OnPrintJobEnd(wxCommandEvent& event) {
  const wxString failure = event.GetString();
  if (!failure.empty()) {
    frame->SetPrinterStatus(failure.utf8_string());
  } else if (printerConnected) {
    frame->SetPrinterStatus("Connected");
  } else if (!printerThread) {
    frame->SetPrinterStatus("Not Connected");
  }
}
