// Reports of worker threads reach a handler only while it is open.
#include "service/worker_reports.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <thread>

namespace {

// The same helper posts before, inside and after a Scope, so only the report posted while the
// Scope lives may reach `seen`.
TEST(WorkerReports, ReachOnlyAHandlerThatIsOpen) {
  wxInitializer toolkit;
  ASSERT_TRUE(toolkit.IsOk());
  wxEvtHandler handler;
  std::vector<std::string> seen;
  handler.Bind(EVT_UPDATE_AVAILABLE,
               [&](wxThreadEvent& event) { seen.push_back(event.GetPayload<std::string>()); });
  // Joining before ProcessPendingEvents means the post has already happened when the main thread
  // delivers queued events, so the check cannot run ahead of it.
  auto postFromAWorker = [&](const char* text) {
    std::thread([&] {
      worker_reports::Post(&handler, EVT_UPDATE_AVAILABLE, std::string(text));
    }).join();
    wxAppConsole::GetInstance()->ProcessPendingEvents();
  };

  postFromAWorker("before");
  {
    worker_reports::Scope open(&handler);
    postFromAWorker("while open");
  }
  postFromAWorker("after");
  EXPECT_EQ(seen, std::vector<std::string>{"while open"});
}

}  // namespace
