#include "app/print_job.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "events/events.h"

VaskNxPrintJob::VaskNxPrintJob(wxEvtHandler* handler, const wxString& file, wxEventType eventType)
    : wxProcess(nullptr, -1), handler(handler), file(file), eventType(eventType) {}

void VaskNxPrintJob::OnTerminate(int, int) {
  wxRemoveFile(file);
  wxQueueEvent(handler, new wxCommandEvent(eventType, 0));
  delete this;
}

void StartPrintJob(wxEvtHandler* handler, const std::string& printer, const wxString& file) {
  auto* job = new VaskNxPrintJob(handler, file, EVT_PRINT_JOB_END);
  wxExecuteEnv env;
  env.cwd = wxFileName::GetCwd();
  wxGetEnvMap(&env.env);
  // The printer's name and the path are single arguments, whatever they hold.
  const wxString printerName = wxString::FromUTF8(printer);
  const auto printerArg = printerName.wc_str();
  const auto fileArg = file.wc_str();
  const wchar_t* argv[] = {L"lp", L"-d", printerArg, L"--", fileArg, nullptr};
  // Nothing watches a command that could not be started at all.
  if (wxExecute(argv, wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE, job, &env) == 0) delete job;
}
