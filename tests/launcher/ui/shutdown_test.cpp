// The real shutdown, run on its own: it happens once per application.
#include <gtest/gtest.h>
#include <signal.h>
#include <wx/utils.h>

#include <fstream>

#include "events/events.h"
#include "app/process.h"
#include "recording_app.h"

namespace {

// Gone, or a zombie that nobody waits for.
bool Ended(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  return !(stat >> pidText >> name >> state) || state == "Z";
}

TEST(Shutdown, KillsTheDesktopWithItsChildrenAndDestroysTheWindow) {
  RecordingApp& app = TheApp();
  auto* frame = new VaskNxFrame(&app, "Pellucard Corvelline 3.0.3", {50, 50}, {500, 400},
                                wxDEFAULT_FRAME_STYLE);
  app.frame = frame;
  frame->Show(true);

  const std::string childFile = testing::TempDir() + "/shutdown_child." + std::to_string(getpid());
  auto* desktop = new VaskNxProcess(&app, EVT_DESKTOP_END);
  app.desktopProcess = desktop;
  const wxString script = "echo $! > " + childFile + "; wait";
  const long leader = wxExecute(wxString::Format("sh -c 'sleep 60 & %s'", script),
                                wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER, desktop);
  ASSERT_GT(leader, 0);
  long child = 0;
  for (int i = 0; i < 200 && !child; ++i) {
    std::ifstream(childFile) >> child;
    wxMilliSleep(10);
  }
  ASSERT_GT(child, 0);

  // A watcher whose program never started has no pid: no kill for it, since
  // one for pid 0 would reach this test's own process group.
  app.xServerProcess = new VaskNxProcess(&app, EVT_XSERVER_END);

  app.VaskNxApp::Shutdown();
  EXPECT_EQ(app.frame, nullptr);
  app.VaskNxApp::Shutdown();  // a repeat finds the shutdown done

  const auto done = [&] { return Ended(leader) && Ended(child) && !wxTopLevelWindows.Find(frame); };
  for (int i = 0; i < 100 && !done(); ++i) app.Settle();
  EXPECT_TRUE(Ended(leader));
  EXPECT_TRUE(Ended(child));
  EXPECT_FALSE(wxTopLevelWindows.Find(frame));
  // The desktop's end came after the window had gone, and was dropped.
  EXPECT_EQ(app.desktopProcess, desktop);
  std::remove(childFile.c_str());
}

}  // namespace
