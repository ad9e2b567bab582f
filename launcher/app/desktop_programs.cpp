// Starting the programs that show a ready desktop session.
#include <wx/msgdlg.h>

#include "app/app.h"
#include "app/process.h"
#include "app/program_launch.h"
#include "app/safe_text.h"
#include "events/events.h"
#include "platform/ends_with_launcher.h"
#include "ui/frame.h"

namespace {

// What becomes of a watched program's output streams.
enum class Streams {
  kInherited,   // the launcher's own
  kRedirected,  // for the caller to read
  kKept,        // passed on by the watcher, which keeps the last error line
};

// Starts `start` watched by a new VaskNxProcess that queues `endType` to
// `handler`; null, with nothing left behind, when it cannot start. The
// program ends with the launcher.
VaskNxProcess* StartWatched(const ProgramStart& start, wxEvtHandler* handler, wxEventType endType,
                            Streams streams = Streams::kInherited) {
  auto* watcher = new VaskNxProcess(handler, endType);
  if (streams == Streams::kRedirected) watcher->Redirect();
  if (streams == Streams::kKept) watcher->KeepOutput();
  const EndsWithLauncher endsWithLauncher;
  if (StartProgram(start, watcher) != 0) return watcher;
  delete watcher;
  return nullptr;
}

}  // namespace

void VaskNxApp::OnSessionReady(wxThreadEvent& event) {
  const VaskNxSession session = event.GetPayload<VaskNxSession>();
  const InstallationPlaces places = InstallationPlaces::Current();
  frame->SetDesktopStatus("Connected");
  frame->SetButtonState("Disconnect", true);

  // The X server stays across legacy sessions once it runs.
  if (!IsViewerProtocol(session.GetProtocol()) && !xServerProcess) {
    xServerProcess = StartWatched(XServerStart(places), this, EVT_XSERVER_END);
  }
  if (session.GetTunnelMode()) {
    StartTunnel(session, places);
  } else {
    StartDesktop(session, places);
  }
  // Lets EVT_SESSION_CONNECTED, queued right behind, run now; a handler
  // that already runs inside a yield just returns.
  Yield(true);
}

// Whatever listens on the forwards' fixed local ports before ssh does would
// get the desktop's password and keystrokes or the shares' passwords: no
// program goes there until ssh itself is known to hold every port.
void VaskNxApp::StartTunnel(const VaskNxSession& session, const InstallationPlaces& places) {
  const ProgramStart ssh = TunnelSshStart(session, places);
  sshProcess = StartWatched(ssh, this, EVT_SSH_END, Streams::kRedirected);
  if (!sshProcess) {
    FailSessionStart("Cannot start " + ssh.arguments.front());
    return;
  }
  tunnelWatch = std::make_unique<ForwardWatch>(
      sshProcess->GetPid(), *sshProcess->GetErrorStream(), *sshProcess->GetInputStream(),
      TunnelForwardPorts(session), tunnelWait,
      [this, session, places] { StartTunnelPrograms(session, places); },
      [this](const std::string& text) { FailSessionStart(text); });
}

void VaskNxApp::StartTunnelPrograms(const VaskNxSession& session,
                                    const InstallationPlaces& places) {
  if (shuttingDown) return;
  if (session.GetFtp().GetPort() != 0) StartProgram(MapFtpStart(session, places));
  if (session.GetWebdav().GetPort() != 0) StartProgram(MapWebdavStart(places));
  StartDesktop(session, places);
}

void VaskNxApp::StartDesktop(const VaskNxSession& session, const InstallationPlaces& places) {
  std::string nxOptions;
  if (!IsViewerProtocol(session.GetProtocol())) {
    nxOptionsFile = PrivateFile::Create(places.tempDir, "options", NxProxyOptions(session, places));
    if (!nxOptionsFile) {
      FailSessionStart("Cannot write the NX proxy's options in " + places.tempDir);
      return;
    }
    nxOptions = nxOptionsFile->Path();
  }
  const ProgramStart desktop = DesktopStart(session, places, nxOptions);
  // The viewer's own words on why it failed are told when it does.
  desktopProcess =
      StartWatched(desktop, this, EVT_DESKTOP_END,
                   IsViewerProtocol(session.GetProtocol()) ? Streams::kKept : Streams::kInherited);
  desktopStopAsked = false;
  // No end event will come for it: clean up as after its end, now.
  if (!desktopProcess) FailSessionStart("Cannot start " + desktop.arguments.front());
}

void VaskNxApp::FailSessionStart(const std::string& text) {
  if (tunnelWatch) tunnelWatch->Cancel();
  nxOptionsFile.reset();
  StopSessionHelpers();
  ShowNotConnected();
  if (!text.empty()) wxMessageBox(BoxText(text), "Connection failed");
}

// The WebDAV share is mapped once the tunnel's forward to it listens, and
// only for a session that has the share (StartTunnelPrograms).
void VaskNxApp::OnSessionConnected(wxThreadEvent&) {}

void VaskNxApp::OnSshEnd(wxCommandEvent&) {
  // What ssh said last may tell why its forwards never came up.
  if (tunnelWatch) tunnelWatch->Finish();
  tunnelWatch.reset();
  delete sshProcess;
  StartProgram(UnmapFtpStart(InstallationPlaces::Current()));
  sshProcess = nullptr;
}
