// Runs the tests inside an initialised console toolkit with an active event
// loop, so that threads can queue events and child processes report their
// end. The console application is reached as such, not as a GUI wxApp.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <memory>

#include "platform/resources.h"
#include "service/https_request.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  wxInitializer toolkit;
  if (!toolkit.IsOk()) return 1;
  std::unique_ptr<wxEventLoopBase> loop(
      wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
  wxEventLoopActivator active(loop.get());
  ConfigureResources();
  InitHttps();
  return RUN_ALL_TESTS();
}
