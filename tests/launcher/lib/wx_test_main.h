// Runs GoogleTest inside an initialised toolkit with an active event loop,
// without wxEntry and without the application's OnInit: a test program's
// main() calls RunWxTests with its own application object, often one
// derived from VaskNxApp. The display comes from the calling script.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include "platform/resources.h"

inline int RunWxTests(int argc, char** argv, wxApp* app) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(app);
  if (!wxEntryStart(argc, argv)) return 1;
  int status;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    ConfigureResources();
    status = RUN_ALL_TESTS();
  }
  wxEntryCleanup();
  return status;
}
