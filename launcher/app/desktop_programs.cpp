// Starting the programs that show a ready desktop session.
#include <wx/msgdlg.h>

#include <iostream>

#include "app/app.h"
#include "events/events.h"
#include "app/process.h"
#include "app/program_launch.h"
#include "ui/frame.h"

namespace {

// Starts `start` watched by a new VaskNxProcess that queues `endType` to
// `handler`; null, with nothing left behind, when it cannot start.
VaskNxProcess* StartWatched(const ProgramStart& start, wxEvtHandler* handler, wxEventType endType) {
  auto* watcher = new VaskNxProcess(handler, endType);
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
    if (session.GetFtp().GetPort() != 0) StartProgram(MapFtpStart(session, places));
    sshProcess = StartWatched(TunnelSshStart(session, places), this, EVT_SSH_END);
  }
  const ProgramStart desktop = DesktopStart(session, places);
  desktopProcess = StartWatched(desktop, this, EVT_DESKTOP_END);
  if (!desktopProcess) {
    // No end event will come for it: clean up as after its end, now.
    StopSessionHelpers();
    ShowNotConnected();
    wxMessageBox("Cannot start " + wxString::FromUTF8(desktop.arguments.front()),
                 "Connection failed");
  }
  // Lets EVT_SESSION_CONNECTED, queued right behind, run now; a handler
  // that already runs inside a yield just returns.
  Yield(true);
}

void VaskNxApp::OnSessionConnected(wxThreadEvent&) {
  StartProgram(MapWebdavStart(InstallationPlaces::Current()));
}

void VaskNxApp::OnSshEnd(wxCommandEvent&) {
  delete sshProcess;
  StartProgram(UnmapFtpStart(InstallationPlaces::Current()));
  sshProcess = nullptr;
  std::cerr << "VaskNxApp::OnSshEnd" << std::endl;
}
