#include "app/app.h"

#include <libssh/libssh.h>
#include <signal.h>
#include <unistd.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <cstdio>

#include "app/process.h"
#include "events/events.h"
#include "platform/printers.h"
#include "platform/resources.h"
#include "service/https_request.h"
#include "service/openssh_process.h"
#include "service/session_request_thread.h"
#include "service/update_check.h"
#include "service/worker_reports.h"
#include "ssh/removal_doubts.h"
#include "ssh/sftp_thread.h"
#include "ssh/ssh_tunnel.h"
#include "ui/frame.h"

namespace {

// How long the exit waits for the ends of the print jobs that it ended.
constexpr std::chrono::seconds kEndedJobsWait{2};

}  // namespace

VaskNxApp::VaskNxApp() : activeConnection(nullptr, nullptr) {}

// The watchers whose end came after the window had gone, so that no handler
// freed them: the event loop has ended, and nothing calls them any more.
VaskNxApp::~VaskNxApp() {
  worker_reports::Close(this);
  // No worker comes now to ask the printing host about these.
  for (const wxString& copy : removal_doubts::TakeAllCopies()) Print(copy);
  delete desktopProcess;
  delete xServerProcess;
  delete sshProcess;
  delete activeConnection.second;
}

bool VaskNxApp::OnInit() {
  desktopProcess = nullptr;
  xServerProcess = nullptr;
  sshProcess = nullptr;
  printerThread = nullptr;
  activeConnection = {nullptr, nullptr};
  BindEvents();
  ConfigureResources();

  frame = new VaskNxFrame(this, "Pellucard Corvelline 3.0.3", wxPoint(50, 50), wxSize(500, 400),
                          wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX));
  frame->Show(true);
  // The toolkit notes the signal and calls back from its event loop. One
  // that the launcher was started to ignore (nohup) stays ignored.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      SetSignalHandler(signal, &OnEndSignal);
    }
  }

  ssh_init();
  // The HTTPS library is set up before the first worker starts.
  InitHttps();
  UrlUpdateCheck check(PELLUCARD_VERSION_URL);
  workers.Start(check.CreateThread(this));
  return true;
}

template <typename Event>
void VaskNxApp::BindWhileWindowLives(const wxEventTypeTag<Event>& type,
                                     void (VaskNxApp::*handler)(Event&)) {
  Bind(type, [this, handler](Event& event) {
    if (frame) (this->*handler)(event);
  });
}

template <typename Event>
void VaskNxApp::BindUntilShutdown(const wxEventTypeTag<Event>& type,
                                  void (VaskNxApp::*handler)(Event&)) {
  Bind(type, [this, handler](Event& event) {
    if (frame && !shuttingDown) (this->*handler)(event);
  });
}

// The handlers that only clean up keep running while the exit waits: the
// end events are what it waits for.
void VaskNxApp::BindEvents() {
  // Workers report from here on, until the destructor.
  worker_reports::Open(this);
  BindUntilShutdown(EVT_LOGIN_FAILED, &VaskNxApp::OnLoginFailed);
  BindUntilShutdown(EVT_LOGIN_SUCCEEDED, &VaskNxApp::OnLoginSucceeded);
  BindUntilShutdown(EVT_SESSION_GRANTED, &VaskNxApp::OnSessionGranted);
  BindUntilShutdown(EVT_UPDATE_AVAILABLE, &VaskNxApp::OnUpdateAvailable);
  BindWhileWindowLives(EVT_SESSION_FAILED, &VaskNxApp::OnSessionFailed);
  BindUntilShutdown(EVT_SESSION_READY, &VaskNxApp::OnSessionReady);
  BindUntilShutdown(EVT_SESSION_CONNECTED, &VaskNxApp::OnSessionConnected);
  BindWhileWindowLives(EVT_SESSION_FINISHED, &VaskNxApp::OnSessionFinished);
  BindUntilShutdown(EVT_PRINTER_FAILED, &VaskNxApp::OnPrinterFailed);
  BindWhileWindowLives(EVT_PRINTER_FINISHED, &VaskNxApp::OnPrinterFinished);
  BindWhileWindowLives(EVT_PRINTER_CONNECTED, &VaskNxApp::OnPrinterConnected);
  BindWhileWindowLives(EVT_PRINTER_JOB, &VaskNxApp::OnPrinterJob);
  BindWhileWindowLives(EVT_PRINTER_STATUS, &VaskNxApp::OnPrinterStatus);
  BindWhileWindowLives(EVT_PRINT_JOB_END, &VaskNxApp::OnPrintJobEnd);
  BindWhileWindowLives(EVT_DESKTOP_END, &VaskNxApp::OnDesktopEnd);
  BindWhileWindowLives(EVT_XSERVER_END, &VaskNxApp::OnXServerEnd);
  BindWhileWindowLives(EVT_SSH_END, &VaskNxApp::OnSshEnd);
}

void VaskNxApp::OnEndSession(wxCloseEvent&) {}

// Ends the launcher as closing its window does.
void VaskNxApp::OnEndSignal(int) {
  auto& app = static_cast<VaskNxApp&>(*wxTheApp);
  if (app.frame) app.frame->Close(true);
}

void VaskNxApp::Shutdown() {
  if (shuttingDown) return;
  shuttingDown = true;
  if (frame) frame->Hide();

  // From now on no worker makes an event: what a printing worker could not
  // hand over any more is taken from it once it has been joined.
  worker_reports::Close(this);
  // A sign-in or session request still waiting for the service ends now.
  CancelHttpsRequests();
  Disconnect();
  // The desktop's end would stop these too, but that end may never come or
  // come only after the window has gone.
  StopSessionHelpers();
  workers.StopAll();
  shutdownDeadline = std::chrono::steady_clock::now() + shutdownWaitLimit;
  if (ShutdownWaitIsOver()) {
    FinishShutdown();
    return;
  }
  // The wait runs on the event loop, not in a loop of its own here: this
  // may run inside a yield, where no event would be handled.
  shutdownWait.SetOwner(this);
  Bind(wxEVT_TIMER, &VaskNxApp::OnShutdownWait, this, shutdownWait.GetId());
  shutdownWait.Start(20);
}

// At the bound, print jobs that still run are ended, and their ends, which
// follow at once, are waited for a little longer.
void VaskNxApp::OnShutdownWait(wxTimerEvent&) {
  const auto now = std::chrono::steady_clock::now();
  if (now >= shutdownDeadline) printJobs.EndAll();
  const bool past =
      now >= shutdownDeadline && (printJobs.Empty() || now >= shutdownDeadline + kEndedJobsWait);
  if (ShutdownWaitIsOver() || past) FinishShutdown();
}

// Print jobs still queued as events are started and waited for as well.
bool VaskNxApp::ShutdownWaitIsOver() {
  return workers.JoinEnded() && printJobs.Empty() && !HasPendingEvents();
}

// The libraries are shut down only once no worker uses them any more.
void VaskNxApp::FinishShutdown() {
  shutdownWait.Stop();
  // A box waits in a loop of its own, and the main loop could not end below it.
  if (!workers.Empty() || shownBoxes.Any()) {
    leaveAtOnce();
    return;
  }
  // Handlers of events still queued now find no window and do nothing.
  VaskNxFrame* window = frame;
  frame = nullptr;
  if (window) window->Destroy();
  ssh_finalize();
  EndHttps();
}

void VaskNxApp::LeaveWithoutDestructors() {
  fflush(nullptr);
  _exit(0);
}

void VaskNxApp::OnWorkerJoined(Worker& worker) {
  if (&worker == printerThread) printerThread = nullptr;
  if (&worker == activeConnection.first) activeConnection.first = nullptr;
  if (auto* printing = dynamic_cast<SftpThread*>(&worker)) {
    for (const wxString& file : printing->Unprinted()) Print(file);
  }
}

wxString VaskNxApp::GetDefaultPrinterName() {
  return wxString::FromUTF8(ListPrinters().defaultName);
}

void VaskNxApp::ShowMessage(const wxString& text, const wxString& caption) {
  wxMessageBox(text, caption);
}

wxArrayString VaskNxApp::GetPrinterNames() {
  wxArrayString names;
  for (const std::string& name : ListPrinters().names) names.Add(wxString::FromUTF8(name));
  return names;
}

// clang-format off
wxBEGIN_EVENT_TABLE(VaskNxApp, wxApp)
  EVT_END_SESSION(VaskNxApp::OnEndSession)
wxEND_EVENT_TABLE()
