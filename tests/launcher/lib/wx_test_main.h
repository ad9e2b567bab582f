// Runs GoogleTest inside an initialised toolkit with an active event loop,
// without wxEntry and without the application's OnInit: a test program's
// main() calls RunWxTests with its own application object, often one
// derived from VaskNxApp. The display comes from the calling script.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>

#include "app/app.h"
#include "platform/resources.h"
#include "ui/frame.h"

// `run` runs the tests, by default all of them as they are.
inline int RunWxTests(
    int argc, char** argv, wxApp* app,
    const std::function<int()>& run = [] { return RUN_ALL_TESTS(); }) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(app);
  if (!wxEntryStart(argc, argv)) return 1;
  int status;
  {
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    ConfigureResources();
    status = run();
  }
  wxEntryCleanup();
  return status;
}

// Runs all tests with the application's events bound and its window shown
// under `title`, as the application itself would.
inline int RunInLauncherWindow(VaskNxApp& app, const char* title) {
  app.BindEvents();
  app.frame =
      new VaskNxFrame(&app, title, wxPoint(50, 50), wxSize(500, 400), wxDEFAULT_FRAME_STYLE);
  app.frame->Show(true);
  const int status = RUN_ALL_TESTS();
  // The exit, when a test ran it, has destroyed the window already.
  if (app.frame) app.frame->Destroy();
  app.frame = nullptr;
  app.Yield(true);
  return status;
}

// Handles the toolkit's events until `done` holds or `seconds` have passed;
// tells which.
inline bool PumpUntil(const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    wxTheApp->Yield(true);
    wxMilliSleep(10);
  }
  return true;
}
