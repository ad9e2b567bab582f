// The main thread's side of printing: the worker's reports and the jobs.
#include "app/app.h"
#include "app/host_text.h"
#include "app/kept_documents.h"
#include "app/print_job.h"
#include "ssh/sftp_thread.h"
#include "ui/frame.h"

// One box at a time: while it waits for the user, the failures after it
// show in the status, counted, instead of one modal box over another.
void VaskNxApp::OnPrinterFailed(wxThreadEvent& event) {
  const wxString text = HostText(event.GetPayload<std::string>());
  if (printerFailureShown) {
    ++failuresWhileShown;
    const wxString count =
        failuresWhileShown > 1 ? wxString::Format(" (%d times)", failuresWhileShown) : "";
    frame->SetPrinterStatus(("Printing failed" + count + ": " + text).utf8_string());
    return;
  }
  printerFailureShown = true;
  failuresWhileShown = 0;
  ShowMessage(text, "Printing failed");
  printerFailureShown = false;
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
  for (const PrintDocument& document : KeptDocuments(printingUser)) {
    if (!printJobs.Prints(document.file)) Print(document);
  }
}

// Each file goes to the printer selected now, not when the connection began.
void VaskNxApp::OnPrinterJob(wxThreadEvent& event) { Print(event.GetPayload<DownloadedFile>()); }

void VaskNxApp::Print(const DownloadedFile& file) {
  const wxString name = HostText(file.name);
  Print({file.path, name.empty() ? wxString("document") : name, printingUser});
}

// Without the window there is no printer choice: the document is kept for
// the next sign-in.
void VaskNxApp::Print(const PrintDocument& document) {
  if (!frame) {
    KeepDocument(document);
  } else if (printJobs.Start(this, frame->GetSelectedPrinter(), document)) {
    frame->SetPrinterStatus("Printing");
  } else {
    frame->SetPrinterStatus(
        PrintFailure("The print command cannot be started", KeepDocument(document)).utf8_string());
  }
}

void VaskNxApp::OnPrinterStatus(wxThreadEvent& event) {
  const std::string text = event.GetPayload<std::string>();
  if (text == kReconnectingStatus) printerConnected = false;
  frame->SetPrinterStatus(HostText(text).utf8_string());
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
