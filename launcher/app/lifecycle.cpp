// One connection, from the connect button to the end of the desktop program.
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/app.h"
#include "app/events.h"
#include "app/process.h"
#include "platform/display.h"
#include "platform/machine_id.h"
#include "ssh/sftp_thread.h"
#include "ui/frame.h"

namespace {

void ShowNotConnected(VaskNxFrame* frame) {
  frame->SetDesktopStatus("Not Connected");
  frame->SetPrinterStatus("Not Connected");
  frame->SetButtonState("Connect", true);
}

// Kills the child that `process` watches; a watcher whose start failed has
// no pid, and a kill of pid 0 would reach the launcher's own group.
void KillChild(VaskNxProcess* process, wxKillFlags flags) {
  if (!process) return;
  const long pid = process->GetPid();
  if (pid > 0) wxKill(pid, wxSIGKILL, nullptr, flags);
}

}  // namespace

void VaskNxApp::ToggleConnection(const std::string& user, const std::string& password) {
  if (desktopProcess) {
    Disconnect();
  } else {
    Login(user, password);
  }
}

void VaskNxApp::Login(const std::string& /*user*/, const std::string& /*password*/) {
  if (GetHardwareKey().empty()) {
    wxMessageBox("Cannot determine hardware key", "System error");
    ShowNotConnected(frame);
    return;
  }
  // The broker login is started here.
}

std::string VaskNxApp::GetHardwareKey() { return ReadMachineId(); }

int32_t VaskNxApp::GetColourDepth() { return DisplayDepth(); }

std::string VaskNxApp::DefaultBrand() { return "corvelline"; }

std::string VaskNxApp::GetClientVersion() {
  return DefaultBrand() + "-" + "desktop-client" + "-" + "win32" + "-v" + "3.0.3";
}

std::string VaskNxApp::GetProtocol() { return frame->UseLegacyConnection() ? "nx" : "vnc"; }

std::string VaskNxApp::GetLink() { return frame->GetLink(); }

void VaskNxApp::OnLoginSucceeded(wxThreadEvent& event) {
  const VaskNxLogin login = event.GetPayload<ServerAndLogin>().second;
  // The session request comes first here.
  if (frame->HasSelectedPrinter()) {
    printerThread = CreatePrinterThread(this, login.GetUsername(), login.GetPassword());
    // A worker that never runs sends no end event; nothing would clear it.
    if (printerThread->Run() != wxTHREAD_NO_ERROR) {
      delete printerThread;
      printerThread = nullptr;
    }
  }
}

void VaskNxApp::OnLoginFailed(wxThreadEvent& event) {
  wxMessageBox(wxString::FromUTF8(event.GetPayload<std::string>()), "Login failed");
  ShowNotConnected(frame);
}

void VaskNxApp::OnSessionFailed(wxThreadEvent& event) {
  const std::string text = event.GetPayload<std::string>();
  if (activeConnection.first) {
    activeConnection.first = nullptr;
  } else if (activeConnection.second) {
    activeConnection.second = nullptr;
  }
  ShowNotConnected(frame);
  wxMessageBox(wxString::FromUTF8(text), "Connection failed");
}

void VaskNxApp::OnSessionFinished(wxThreadEvent&) {
  if (activeConnection.first) {
    activeConnection.first = nullptr;
  } else if (activeConnection.second) {
    activeConnection.second = nullptr;
  }
}

void VaskNxApp::Disconnect() {
  KillChild(desktopProcess, wxKILL_CHILDREN);
  KillChild(xServerProcess, wxKILL_NOCHILDREN);
  KillChild(sshProcess, wxKILL_NOCHILDREN);
}

void VaskNxApp::OnDesktopEnd(wxCommandEvent&) {
  frame->SetDesktopStatus("Not Connected");
  delete desktopProcess;
  desktopProcess = nullptr;
  DeletePrinterThread();
  DeleteTunnel();
  frame->SetButtonState("Connect", true);
}

void VaskNxApp::OnXServerEnd(wxCommandEvent&) {
  delete xServerProcess;
  xServerProcess = nullptr;
}

// The worker is still running or finishing its last pass: its end event,
// which frees it, clears printerThread first.
void VaskNxApp::DeletePrinterThread() {
  if (printerThread) printerThread->RequestStop();
}

void VaskNxApp::DeleteTunnel() {}
