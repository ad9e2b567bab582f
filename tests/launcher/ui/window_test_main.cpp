// Runs the window tests inside an initialised toolkit with an active event
// loop, on the display and CUPS server that the calling script provides.
#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "platform/resources.h"
#include "recording_app.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new RecordingApp);
  if (!wxEntryStart(argc, argv)) return 1;
  int status;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    ConfigureResources();
    TheApp().BindEvents();
    status = RUN_ALL_TESTS();
  }
  wxEntryCleanup();
  return status;
}
