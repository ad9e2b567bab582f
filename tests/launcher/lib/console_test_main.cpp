// Runs the tests inside an initialised console toolkit with an active event
// loop, so that threads can queue events and child processes report their
// end. The console application is reached as such, not as a GUI wxApp.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <filesystem>
#include <iterator>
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
  const int status = RUN_ALL_TESTS();
  // A detached worker of the last test may still be on its way out after its
  // last event; the toolkit's clean-up must not meet it.
  const auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
  };
  for (int i = 0; i < 1000 && threads() > 1; ++i) wxMilliSleep(10);
  return status;
}
