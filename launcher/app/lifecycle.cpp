// One connection, from the connect button to the end of the desktop program.
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/app.h"
#include "app/process.h"
#include "app/program_start.h"
#include "app/safe_text.h"
#include "events/events.h"
#include "platform/display.h"
#include "platform/machine_id.h"
#include "service/broker_login.h"
#include "service/openssh_process.h"
#include "service/session_request_thread.h"
#include "service/sha256_hex.h"
#include "service/websock_desktop_session.h"
#include "ssh/sftp_thread.h"
#include "ssh/ssh_tunnel.h"
#include "ui/frame.h"

namespace {

void KillChild(VaskNxProcess* process, wxKillFlags flags) {
  if (process) process->KillChild(flags);
}

// Kills the child when it still runs, without a word from the toolkit
// about one that has already gone.
void KillIfRunning(wxProcess* process) {
  wxLogNull quiet;
  if (!process) return;
  const long pid = process->GetPid();
  if (pid > 0 && wxProcess::Exists(pid)) wxProcess::Kill(pid, wxSIGKILL, wxKILL_NOCHILDREN);
}

}  // namespace

void VaskNxApp::ShowNotConnected() {
  frame->SetDesktopStatus("Not Connected");
  frame->SetPrinterStatus("Not Connected");
  frame->SetButtonState("Connect", true);
}

void VaskNxApp::ToggleConnection(const std::string& user, const std::string& password) {
  if (shuttingDown) return;
  if (desktopProcess || (tunnelWatch && tunnelWatch->IsWaiting())) {
    Disconnect();
  } else {
    Login(user, password);
  }
}

void VaskNxApp::Login(const std::string& user, const std::string& password) {
  VentroluxServerLookup lookup(PELLUCARD_BROKER_URL);
  const std::string key = GetHardwareKey();
  if (key.empty()) {
    wxMessageBox("Cannot determine hardware key", "System error");
    ShowNotConnected();
    return;
  }
  const std::string serial = Sha256Hex(key);
  const std::string link = GetLink();
  const std::string protocol = GetProtocol();
  const int32_t depth = GetColourDepth();
  const VaskNxLogin login(user, password, serial, GetClientVersion(), "", DefaultBrand(), depth,
                          false, protocol, false, false, link);
  // A login that never runs sends no answer, and the window would wait for
  // it at "Connecting..." for ever.
  if (!workers.Start(lookup.CreateThread(this, login))) {
    wxMessageBox("The sign-in cannot be started", "Login failed");
    ShowNotConnected();
  }
}

std::string VaskNxApp::GetHardwareKey() { return ReadMachineId(); }

int32_t VaskNxApp::GetColourDepth() { return DisplayDepth(); }

std::string VaskNxApp::DefaultBrand() { return "corvelline"; }

std::string VaskNxApp::GetClientVersion() {
  return DefaultBrand() + "-" + "desktop-client" + "-" + "win32" + "-v" + "3.0.3";
}

std::string VaskNxApp::GetProtocol() { return frame->UseLegacyConnection() ? "nx" : "vnc"; }

std::string VaskNxApp::GetLink() { return frame->GetLink(); }

// The web proxy is asked on a worker, so that the window stays responsive
// and can be closed while the proxy takes its time; its answer arrives as
// EVT_SESSION_GRANTED or EVT_SESSION_FAILED.
void VaskNxApp::OnLoginSucceeded(wxThreadEvent& event) {
  const auto [server, login] = event.GetPayload<ServerAndLogin>();
  if (!workers.Start(new SessionRequestThread(this, server, login, WebsockSessionSettings()))) {
    wxThreadEvent failed(EVT_SESSION_FAILED, wxID_ANY);
    failed.SetPayload(std::string("The session request cannot be started"));
    OnSessionFailed(failed);
  }
}

// What follows the web proxy's answer, on the main thread: the ssh port
// forward, and once it listens the two events and the printing worker. The
// wait for the forward runs on the event loop, so that the window stays
// responsive and can be closed meanwhile.
void VaskNxApp::OnSessionGranted(wxThreadEvent& event) {
  const auto [server, session] = event.GetPayload<ServerAndSession>();
  try {
    WebsockDesktopSession strategy;
    activeConnection = strategy.OpenWatched(
        this, server, session, [this, login = session.GetLogin()] { StartPrinterThread(login); },
        [this](const std::string& text) { FailForward(text); });
    if (SshTunnel* tunnel = activeConnection.first; tunnel && !workers.Start(tunnel)) {
      activeConnection.first = nullptr;
      DeletePrinterThread();
      throw std::string("The tunnel cannot be started");
    }
  } catch (const std::string& text) {
    wxThreadEvent failed(EVT_SESSION_FAILED, wxID_ANY);
    failed.SetPayload(text);
    OnSessionFailed(failed);
  }
}

void VaskNxApp::StartPrinterThread(const VaskNxLogin& login) {
  // A close during the forward's wait starts nothing.
  if (shuttingDown || !frame || !frame->HasSelectedPrinter()) return;
  printerConnected = false;
  printingUser = login.GetUsername();
  printerThread = CreatePrinterThread(this, login.GetUsername(), login.GetPassword());
  // A worker that never runs sends no end event; nothing would clear it.
  if (!workers.Start(printerThread)) printerThread = nullptr;
}

// The forward's process deletes itself: it is forgotten now, and the failure
// shown from the event loop, where a message box may run.
void VaskNxApp::FailForward(const std::string& text) {
  activeConnection.second = nullptr;
  wxQueueEvent(this, MakeThreadEvent(EVT_SESSION_FAILED, text));
}

void VaskNxApp::OnLoginFailed(wxThreadEvent& event) {
  wxMessageBox(BoxText(event.GetPayload<std::string>()), "Login failed");
  ShowNotConnected();
}

void VaskNxApp::OnSessionFailed(wxThreadEvent& event) {
  const std::string text = event.GetPayload<std::string>();
  if (!FreeEndedTunnel(event)) {
    if (activeConnection.first) {
      activeConnection.first = nullptr;
    } else if (activeConnection.second) {
      activeConnection.second = nullptr;
    }
  }
  // A request that the exit cancelled: nobody is there to be told.
  if (shuttingDown) return;
  ShowNotConnected();
  wxMessageBox(BoxText(text), "Connection failed");
}

// The end of the tunnel thread or of the ssh port forward. Each sender is
// freed here, where its end is known; a sender that a newer connection has
// replaced leaves the newer one alone.
void VaskNxApp::OnSessionFinished(wxThreadEvent& event) {
  if (FreeEndedTunnel(event)) return;
  auto* forward = dynamic_cast<OpensshProcess*>(event.GetEventObject());
  if (forward == activeConnection.second) activeConnection.second = nullptr;
  delete forward;
}

bool VaskNxApp::FreeEndedTunnel(const wxThreadEvent& event) {
  SshTunnel* ended = SshTunnel::EndedTunnel(event);
  if (!ended) return false;
  if (ended == activeConnection.first) activeConnection.first = nullptr;
  workers.Join(ended);
  return true;
}

void VaskNxApp::Disconnect() {
  // A session that still waits for its tunnel has no desktop program whose
  // end would return the window to idle.
  if (tunnelWatch && tunnelWatch->IsWaiting()) FailSessionStart("");
  desktopStopAsked = desktopProcess != nullptr;
  KillChild(desktopProcess, wxKILL_CHILDREN);
  KillChild(xServerProcess, wxKILL_NOCHILDREN);
  KillChild(sshProcess, wxKILL_NOCHILDREN);
}

void VaskNxApp::OnDesktopEnd(wxCommandEvent&) {
  frame->SetDesktopStatus("Not Connected");
  // A viewer that could not show the desktop has said why; one that the
  // user closed or that Disconnect ended has nothing to tell.
  std::string failure;
  if (desktopProcess && desktopProcess->ExitStatus() == kViewerFailureStatus && !desktopStopAsked &&
      !shuttingDown) {
    failure = desktopProcess->ErrorText();
    if (failure.empty()) failure = "The viewer ended with an error";
  }
  delete desktopProcess;
  desktopProcess = nullptr;
  nxOptionsFile.reset();
  StopSessionHelpers();
  frame->SetButtonState("Connect", true);
  if (!failure.empty()) wxMessageBox(BoxText(failure), "Connection failed");
}

// What ends with the desktop program. The X server stays for the next
// legacy session.
void VaskNxApp::StopSessionHelpers() {
  KillIfRunning(sshProcess);
  DeletePrinterThread();
  DeleteTunnel();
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

// The tunnel stops within one 4-second wait; its end event, which frees it,
// clears activeConnection.first, so that the shutdown waits for it. The
// forward's process reports its end in EVT_SESSION_FINISHED likewise.
void VaskNxApp::DeleteTunnel() {
  if (activeConnection.first) {
    activeConnection.first->RequestStop();
  } else {
    KillIfRunning(activeConnection.second);
  }
}
