// The main thread's side of printing: the worker's reports and the jobs.
#include <wx/msgdlg.h>

#include "app/app.h"
#include "ui/frame.h"

void VaskNxApp::OnPrinterFailed(wxThreadEvent& event) {
  wxMessageBox(wxString::FromUTF8(event.GetPayload<std::string>()), "Printing failed");
}

void VaskNxApp::OnPrinterFinished(wxThreadEvent&) {
  printerThread = nullptr;
  frame->SetPrinterStatus("Not Connected");
}

void VaskNxApp::OnPrinterConnected(wxThreadEvent&) { frame->SetPrinterStatus("Connected"); }

void VaskNxApp::OnPrinterJob(wxThreadEvent&) {}

void VaskNxApp::OnPrinterStatus(wxThreadEvent& event) {
  frame->SetPrinterStatus(event.GetPayload<std::string>());
}

void VaskNxApp::OnPrintJobEnd(wxCommandEvent&) { frame->SetPrinterStatus("Connected"); }
