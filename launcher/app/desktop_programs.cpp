// Starting the programs that show a ready desktop session.
#include "app/app.h"
#include "app/process.h"

void VaskNxApp::OnSessionReady(wxThreadEvent&) {}

void VaskNxApp::OnSessionConnected(wxThreadEvent&) {}

void VaskNxApp::OnSshEnd(wxCommandEvent&) {
  delete sshProcess;
  sshProcess = nullptr;
}
