#include "app/app.h"

#include <libssh/libssh.h>
#include <wx/utils.h>

#include "events/events.h"
#include "platform/printers.h"
#include "platform/resources.h"
#include "service/https_request.h"
#include "service/update_check.h"
#include "service/worker_reports.h"
#include "ui/frame.h"

VaskNxApp::VaskNxApp() : activeConnection(nullptr, nullptr) {}

VaskNxApp::~VaskNxApp() { worker_reports::Close(this); }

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

  ssh_init();
  // Workers report from here on, until the destructor; the HTTPS library is
  // set up before the first of them starts.
  InitHttps();
  worker_reports::Open(this);
  UrlUpdateCheck check(PELLUCARD_VERSION_URL);
  wxThread* updateThread = check.CreateThread(this);
  if (updateThread->Run() != wxTHREAD_NO_ERROR) delete updateThread;
  return true;
}

template <typename Event>
void VaskNxApp::BindWhileWindowLives(const wxEventTypeTag<Event>& type,
                                     void (VaskNxApp::*handler)(Event&)) {
  Bind(type, [this, handler](Event& event) {
    if (frame) (this->*handler)(event);
  });
}

void VaskNxApp::BindEvents() {
  BindWhileWindowLives(EVT_LOGIN_FAILED, &VaskNxApp::OnLoginFailed);
  BindWhileWindowLives(EVT_LOGIN_SUCCEEDED, &VaskNxApp::OnLoginSucceeded);
  BindWhileWindowLives(EVT_UPDATE_AVAILABLE, &VaskNxApp::OnUpdateAvailable);
  BindWhileWindowLives(EVT_SESSION_FAILED, &VaskNxApp::OnSessionFailed);
  BindWhileWindowLives(EVT_SESSION_READY, &VaskNxApp::OnSessionReady);
  BindWhileWindowLives(EVT_SESSION_CONNECTED, &VaskNxApp::OnSessionConnected);
  BindWhileWindowLives(EVT_SESSION_FINISHED, &VaskNxApp::OnSessionFinished);
  BindWhileWindowLives(EVT_PRINTER_FAILED, &VaskNxApp::OnPrinterFailed);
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

void VaskNxApp::Shutdown() {
  if (shuttingDown) return;
  shuttingDown = true;

  Disconnect();
  // Only the desktop's end asks the workers to stop; without a desktop
  // program that end never comes, so ask them here.
  if (!desktopProcess) {
    DeletePrinterThread();
    DeleteTunnel();
  }
  while (printerThread || activeConnection.first) {
    Yield(true);
    wxMilliSleep(10);
  }

  // Handlers of events still queued now find no window and do nothing.
  VaskNxFrame* window = frame;
  frame = nullptr;
  if (window) window->Destroy();
  ssh_finalize();
}

wxString VaskNxApp::GetDefaultPrinterName() {
  return wxString::FromUTF8(ListPrinters().defaultName);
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
