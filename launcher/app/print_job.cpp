#include "app/print_job.h"

#include <signal.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stream.h>
#include <wx/utils.h>

#include <algorithm>

#include "app/host_text.h"
#include "app/kept_documents.h"
#include "events/events.h"

namespace {

// CUPS takes a job's name of up to 255 bytes.
constexpr size_t kTitleBytes = 200;

// The first line of what the command's error stream holds now, without lp's
// "lp: " and "Error - " and the sentence's full stop. Only what is there is
// read: a child of the command may still hold the stream open.
wxString FirstLine(wxProcess& process) {
  wxInputStream* stream = process.GetErrorStream();
  if (!stream || !process.IsErrorAvailable()) return {};
  char buffer[512];
  stream->Read(buffer, sizeof buffer - 1);
  wxString text = wxString::FromUTF8(buffer, stream->LastRead()).BeforeFirst('\n').Trim();
  text.StartsWith("lp: ", &text);
  text.StartsWith("Error - ", &text);
  if (text.EndsWith(".")) text.RemoveLast();
  return text;
}

}  // namespace

VaskNxPrintJob::VaskNxPrintJob(wxEvtHandler* handler, PrintDocument document, wxEventType eventType,
                               PrintJobs* jobs)
    : wxProcess(nullptr, -1),
      handler(handler),
      document(std::move(document)),
      eventType(eventType),
      jobs(jobs) {
  Redirect();
}

void VaskNxPrintJob::OnTerminate(int, int status) {
  if (jobs) jobs->Forget(this);
  if (ended || !jobs) {
    delete this;
    return;
  }
  auto* end = new wxCommandEvent(eventType, 0);
  if (status == 0) {
    wxRemoveFile(document.file);
  } else {
    end->SetString(PrintFailure(Reason(status), KeepDocument(document)));
  }
  wxQueueEvent(handler, end);
  delete this;
}

wxString VaskNxPrintJob::Reason(int status) {
  const wxString said = FirstLine(*this);
  if (!said.empty()) return said;
  if (status < 0) return "The print command was killed";
  return wxString::Format("The print command ended with status %d", status);
}

wxString PrintFailure(const wxString& reason, const wxString& kept) {
  return "Printing failed: " + OneLine(reason) + " (kept as " + kept + ")";
}

PrintJobs::~PrintJobs() {
  for (VaskNxPrintJob* job : running) job->jobs = nullptr;
}

bool PrintJobs::Start(wxEvtHandler* handler, const std::string& printer,
                      const PrintDocument& document) {
  auto* job = new VaskNxPrintJob(handler, document, EVT_PRINT_JOB_END, this);
  wxExecuteEnv env;
  env.cwd = wxFileName::GetCwd();
  wxGetEnvMap(&env.env);
  // The printer's name, the title and the path are single arguments,
  // whatever they hold.
  const wxString printerName = wxString::FromUTF8(printer);
  const wxString title = Shortened(OneLine(document.name), kTitleBytes);
  const auto printerArg = printerName.wc_str();
  const auto titleArg = title.wc_str();
  const auto fileArg = document.file.wc_str();
  const wchar_t* argv[] = {L"lp", L"-d", printerArg, L"-t", titleArg, L"--", fileArg, nullptr};
  const int flags = wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE | wxEXEC_MAKE_GROUP_LEADER;
  if (wxExecute(argv, flags, job, &env) != 0) {
    running.insert(job);
    return true;
  }
  // Nothing watches a command that could not be started at all.
  delete job;
  return false;
}

bool PrintJobs::Prints(const wxString& file) const {
  return std::any_of(running.begin(), running.end(),
                     [&](const VaskNxPrintJob* job) { return job->File() == file; });
}

// The jobs stay known until their ends, which follow at once.
void PrintJobs::EndAll() {
  for (VaskNxPrintJob* job : running) {
    if (job->ended) continue;
    job->ended = true;
    if (const long pid = job->GetPid(); pid > 0) kill(-pid, SIGKILL);
    KeepDocument(job->document);
  }
}
