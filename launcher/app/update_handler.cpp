// The offer of a newer version found by the update check.
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/app.h"

void VaskNxApp::OnUpdateAvailable(wxThreadEvent&) {
  if (wxMessageBox("An update is available. Download now?", "Update Available", wxYES_NO) ==
      wxYES) {
    wxLaunchDefaultBrowser(PELLUCARD_DOWNLOAD_URL, 0);
  }
}
