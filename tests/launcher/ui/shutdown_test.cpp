// The real shutdown, run on its own: it happens once per application, so
// window_test.sh runs each suite here in a program of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/process.h"
#include "events/events.h"
#include "platform/resources.h"
#include "recording_app.h"
#include "service/openssh_process.h"
#include "ssh/sftp_thread.h"

namespace fs = std::filesystem;

namespace {

// Gone, or a zombie that nobody waits for.
bool Ended(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  return !(stat >> pidText >> name >> state) || state == "Z";
}

VaskNxFrame* ShowWindow(RecordingApp& app) {
  auto* frame = new VaskNxFrame(&app, "Pellucard Corvelline 3.0.3", {50, 50}, {500, 400},
                                wxDEFAULT_FRAME_STYLE);
  app.frame = frame;
  frame->Show(true);
  return frame;
}

// Lets the application run until `done` holds or `seconds` pass.
bool SettleUntil(RecordingApp& app, const std::function<bool()>& done, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    app.Settle();
  }
  return true;
}

// A printing worker in the middle of its passes, without a server: it
// ends when asked to stop, or, when it does not heed that, once released.
class PassingWorker : public SftpThread {
 public:
  PassingWorker(wxEvtHandler* handler, bool heedsStop)
      : SftpThread(handler, "nobody", "", PrintHost{"127.0.0.1:1", ""}), heedsStop(heedsStop) {}

  std::atomic<bool> released{false};

 protected:
  ExitCode Entry() override {
    while (!released && !(heedsStop && TestDestroy())) wxMilliSleep(10);
    return nullptr;
  }

 private:
  const bool heedsStop;
};

// The test program's installation folder (window_test.sh runs it from a
// copy), given a viewer that writes its pid to viewer.pid there and waits.
fs::path WaitingViewerInstallation() {
  const fs::path folder = InstallationFolder();
  fs::remove(folder / "viewer.pid");
  fs::create_directories(folder / "panoview");
  std::ofstream(folder / "panoview" / "panoview")
      << "#!/bin/sh\necho $$ > " << (folder / "viewer.pid") << "\nexec sleep 60\n";
  fs::permissions(folder / "panoview" / "panoview", fs::perms::owner_all);
  return folder;
}

long ViewerPid(const fs::path& installation) {
  long pid = 0;
  std::ifstream(installation / "viewer.pid") >> pid;
  return pid;
}

// An ssh in the installation folder that reports its listening forward but
// never enters its session, so that the launcher waits for it.
void InstallHangingSsh(const fs::path& installation) {
  fs::create_directories(installation / "openssh");
  std::ofstream(installation / "openssh" / "ssh")
      << "#!/bin/sh\necho 'debug1: Local forwarding listening on 127.0.0.1 port 9901.' >&2\n"
      << "exec sleep 60\n";
  fs::permissions(installation / "openssh" / "ssh", fs::perms::owner_all);
}

const VaskNxLogin kLogin("ann", "pw", "", "", "", "", 24, false, "vnc", false, false, "lan");
const VaskNxSession kSession("127.0.0.1", 5901, "c", false, "vnc", kLogin, DriveShare(),
                             DriveShare(), VncSettings(), true);

TEST(Shutdown, KillsTheDesktopWithItsChildrenAndTheForwardAndDestroysTheWindow) {
  RecordingApp& app = TheApp();
  VaskNxFrame* frame = ShowWindow(app);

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

  // The ssh port forward of a session without the WebSocket path, and no
  // printer: only the desktop's end would stop it, and that end comes after
  // the window has gone.
  auto* forward = new OpensshProcess(&app);
  const long forwardPid = wxExecute("sleep 60", wxEXEC_ASYNC, forward);
  ASSERT_GT(forwardPid, 0);
  app.activeConnection = {nullptr, forward};

  // A watcher whose program never started has no pid: no kill for it, since
  // one for pid 0 would reach this test's own process group.
  app.xServerProcess = new VaskNxProcess(&app, EVT_XSERVER_END);

  app.VaskNxApp::Shutdown();
  EXPECT_EQ(app.frame, nullptr);
  app.VaskNxApp::Shutdown();  // a repeat finds the shutdown done

  const auto done = [&] {
    return Ended(leader) && Ended(child) && Ended(forwardPid) && !wxTopLevelWindows.Find(frame);
  };
  SettleUntil(app, done, 10);
  EXPECT_TRUE(Ended(leader));
  EXPECT_TRUE(Ended(child));
  EXPECT_TRUE(Ended(forwardPid));
  EXPECT_FALSE(wxTopLevelWindows.Find(frame));
  // The desktop's end came after the window had gone, and was dropped.
  EXPECT_EQ(app.desktopProcess, desktop);
  std::remove(childFile.c_str());
}

// The close that arrived while the session's start held the main thread is
// handled inside the yield at the end of EVT_SESSION_READY, where no nested
// yield handles anything: the exit must still see the worker's end.
TEST(ShutdownInsideAYield, EndsOnceThePrintingWorkerHasStopped) {
  RecordingApp& app = TheApp();
  const fs::path installation = WaitingViewerInstallation();
  VaskNxFrame* frame = ShowWindow(app);
  app.shutdownWaitLimit = std::chrono::minutes(5);  // only the worker's end may end the wait
  auto* worker = new PassingWorker(&app, true);
  app.printerThread = worker;
  ASSERT_TRUE(app.workers.Start(worker));

  wxQueueEvent(&app, MakeThreadEvent(EVT_SESSION_READY, kSession));
  app.CallAfter([&] { app.VaskNxApp::Shutdown(); });
  app.ProcessPendingEvents();  // READY, and the close inside its yield: it returns

  EXPECT_TRUE(SettleUntil(
      app, [&] { return !wxTopLevelWindows.Find(frame); }, 10));
  EXPECT_EQ(app.printerThread, nullptr);
  EXPECT_EQ(app.frame, nullptr);
  EXPECT_TRUE(SettleUntil(
      app, [&] { return ViewerPid(installation) > 0; }, 10))
      << "the viewer did not start before the close";
  EXPECT_TRUE(SettleUntil(
      app, [&] { return Ended(ViewerPid(installation)); }, 10));
}

// A worker that does not stop holds the exit no longer than the wait's
// bound, and then the program leaves at once: the window and the libraries
// that the worker may still use are left as they are. Meanwhile nothing new
// starts.
TEST(ShutdownPastItsWait, LeavesAtOnceWhileAWorkerStillRunsAndStartsNothing) {
  RecordingApp& app = TheApp();
  const fs::path installation = WaitingViewerInstallation();
  VaskNxFrame* frame = ShowWindow(app);
  app.shutdownWaitLimit = std::chrono::seconds(2);
  bool left = false;
  app.leaveAtOnce = [&] { left = true; };
  auto* worker = new PassingWorker(&app, false);
  app.printerThread = worker;
  ASSERT_TRUE(app.workers.Start(worker));

  const auto closed = std::chrono::steady_clock::now();
  app.VaskNxApp::Shutdown();
  EXPECT_FALSE(frame->IsShown());
  wxQueueEvent(&app, MakeThreadEvent(EVT_SESSION_READY, kSession));
  wxQueueEvent(&app, MakeThreadEvent(EVT_LOGIN_SUCCEEDED,
                                     ServerAndLogin(VaskNxServer("h", "127.0.0.1", 1), kLogin)));
  app.VaskNxApp::ToggleConnection("ann", "pw");

  EXPECT_TRUE(SettleUntil(
      app, [&] { return left; }, 10));
  EXPECT_GE(std::chrono::steady_clock::now() - closed, app.shutdownWaitLimit);
  EXPECT_TRUE(wxTopLevelWindows.Find(frame));
  EXPECT_EQ(app.desktopProcess, nullptr);
  EXPECT_EQ(ViewerPid(installation), 0);
  EXPECT_EQ(app.printerThread, worker);
  worker->released = true;  // the application's end joins it
}

// The session's ssh port forward is waited for on the event loop: events
// are handled meanwhile, among them a close, which ends the forward and the
// window at once and starts nothing.
TEST(ShutdownDuringTheForwardsWait, EndsTheForwardAndStartsNothing) {
  RecordingApp& app = TheApp();
  const fs::path installation = WaitingViewerInstallation();
  InstallHangingSsh(installation);
  VaskNxFrame* frame = ShowWindow(app);
  const VaskNxSession session("127.0.0.1", 5901, "c", false, "vnc", kLogin, DriveShare(),
                              DriveShare(), VncSettings(), false);
  wxQueueEvent(&app,
               MakeThreadEvent(EVT_SESSION_GRANTED,
                               ServerAndSession(VaskNxServer("h", "127.0.0.1", 22), session)));
  long forwardPid = 0;
  bool waitingAtClose = false;
  app.CallAfter([&] {
    OpensshProcess* forward = app.activeConnection.second;
    forwardPid = forward ? forward->GetPid() : 0;
    waitingAtClose = forwardPid > 0 && !Ended(forwardPid);
    app.VaskNxApp::Shutdown();
  });

  EXPECT_TRUE(SettleUntil(
      app, [&] { return forwardPid > 0 && Ended(forwardPid) && !wxTopLevelWindows.Find(frame); },
      10));
  EXPECT_TRUE(waitingAtClose) << "the close was not handled while ssh ran";
  EXPECT_EQ(app.frame, nullptr);
  EXPECT_EQ(app.desktopProcess, nullptr);
  EXPECT_EQ(app.printerThread, nullptr);
  EXPECT_EQ(ViewerPid(installation), 0);
}

}  // namespace
