// The programs that a ready session starts, as stand-ins installed beside
// this test program record them: the exact argument lists, working
// directories and environments. The real application and window; run by
// desktop_programs_test.sh under Xvfb, from another installation's folder,
// which the launcher must not look in.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "../lib/wx_test_main.h"
#include "app/app.h"
#include "app/process.h"
#include "events/events.h"
#include "platform/resources.h"
#include "service/openssh_process.h"
#include "ui/frame.h"

namespace fs = std::filesystem;

namespace {

VaskNxApp& App() { return static_cast<VaskNxApp&>(*wxTheApp); }

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

using Environment = std::map<std::string, std::string>;

// One start of an outside program.
struct Start {
  std::vector<std::string> arguments;
  std::string cwd;
  Environment environment;

  auto operator<=>(const Start&) const = default;
};

std::vector<std::string> ReadList(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> items;
  for (std::string item; std::getline(in, item, '\0');) items.push_back(item);
  return items;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

Environment LauncherEnvironment() {
  Environment environment;
  for (char** variable = environ; *variable; ++variable) {
    const std::string text = *variable;
    const size_t equals = text.find('=');
    environment[text.substr(0, equals)] = text.substr(equals + 1);
  }
  return environment;
}

// A start, its environment told as it differs from the launcher's.
void PrintTo(const Start& start, std::ostream* out) {
  *out << "\n  in " << start.cwd << ":";
  for (const std::string& argument : start.arguments) *out << " [" << argument << "]";
  const Environment launcher = LauncherEnvironment();
  for (const auto& [name, value] : start.environment) {
    if (!launcher.contains(name) || launcher.at(name) != value)
      *out << " +" << name << "=" << value;
  }
  for (const auto& [name, value] : launcher) {
    if (!start.environment.contains(name)) *out << " -" << name;
  }
}

size_t CompleteRecords() {
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(Env("RECORD_DIR"))) {
    count += fs::exists(entry.path() / "complete");
  }
  return count;
}

// Waits for `count` starts and for every watched program's end, lets late
// starts show themselves, and takes what was recorded, in a fixed order.
std::vector<Start> TakeStarts(size_t count) {
  PumpUntil(
      [&] { return CompleteRecords() >= count && !App().desktopProcess && !App().sshProcess; }, 15);
  PumpUntil([] { return false; }, 0.3);
  std::vector<Start> starts;
  for (const auto& entry : fs::directory_iterator(Env("RECORD_DIR"))) {
    Start start{ReadList(entry.path() / "arguments"), ReadText(entry.path() / "cwd"), {}};
    for (const std::string& variable : ReadList(entry.path() / "environment")) {
      const size_t equals = variable.find('=');
      start.environment[variable.substr(0, equals)] = variable.substr(equals + 1);
    }
    starts.push_back(std::move(start));
    fs::remove_all(entry.path());
  }
  std::sort(starts.begin(), starts.end());
  return starts;
}

// What the session request queues when it succeeds.
void QueueSession(const VaskNxSession& session) {
  wxQueueEvent(&App(), MakeThreadEvent(EVT_SESSION_READY, session));
  wxQueueEvent(&App(), MakeThreadEvent(EVT_SESSION_CONNECTED, session.GetLogin()));
}

class DesktopProgramsTest : public testing::Test {
 protected:
  // A program of the installation: the folder it lives in is its working
  // directory, and it gets the launcher's environment with `set` on top.
  Start Program(const std::string& folder, const std::string& name,
                std::vector<std::string> arguments, const Environment& set = {}) const {
    arguments.insert(arguments.begin(), install + "/" + folder + "/" + name);
    Environment environment = launcher;
    for (const auto& [key, value] : set) environment[key] = value;
    return {arguments, install + "/" + folder, environment};
  }

  // A drive script of the installation, run by sh in the installation folder.
  Start Script(const std::string& name, std::vector<std::string> arguments = {},
               const Environment& set = {}) const {
    arguments.insert(arguments.begin(), {"sh", install + "/scripts/" + name});
    Environment environment = launcher;
    for (const auto& [key, value] : set) environment[key] = value;
    return {arguments, install, environment};
  }

  Start Viewer(const std::string& compression, const std::string& quality,
               const std::string& subsample, const std::string& address,
               const std::string& cookie) const {
    return Program("panoview", "panoview",
                   {"-clipboard-to-server", "-clipboard-from-server", "-compression", compression,
                    "-quality", quality, "-subsample", subsample, address},
                   {{"PANOVIEW_PASSWORD", cookie}});
  }

  Start Ssh(std::vector<std::string> forwards, const std::string& port) const {
    std::vector<std::string> arguments = {"-o", "StrictHostKeyChecking=yes",
                                          "-o", "UserKnownHostsFile=" + KnownHostsPath(),
                                          "-i", ForwardKeyPath(),
                                          "-l", "vasknx"};
    for (const std::string& forward : forwards) arguments.insert(arguments.end(), {"-L", forward});
    arguments.insert(arguments.end(), {"-p", port, "127.0.0.1"});
    return Program("openssh", "ssh", arguments);
  }

  const std::string install = Env("INSTALL_DIR");
  const Environment launcher = LauncherEnvironment();
  const std::string proxy = PELLUCARD_WEBPROXY_HOST;
  const VaskNxLogin login{"jo \xc3\xbc $(id)",
                          "pa ss",
                          "serial",
                          "v",
                          "",
                          "corvelline",
                          24,
                          false,
                          "vnc",
                          false,
                          false,
                          "default"};
};

TEST_F(DesktopProgramsTest, EachSessionStartsItsProgramsAsAnArgumentList) {
  const std::string ftpShareHash =
      "e7aa5a4b6737bd28610fe96e01a53086392f3d23cdbe164a67f10987bb4d1637";  // "s4lt" "pa ss"
  const std::string wrappedShareHash =
      "96f0e95595c4e50651853ded400c3023210be9b2984ad42f0e808b24cda39d26";  // "s" "pa ss"
  const std::string user = login.GetUsername();
  const std::string nxRoot = "nx,root=" + Env("TMPDIR") + ",session=vask,cookie=";
  const DriveShare none;
  const VncSettings defaults;
  struct Case {
    const char* what;
    VaskNxSession session;
    std::vector<Start> expected;
    std::vector<std::string> secrets;  // in no argument
  };
  const Case cases[] = {
      {"vnc through the web proxy",
       {"10.1.2.3", 5901, "ck-A", false, "vnc", login, none, none, {80, 6, 1}, true},
       {Viewer("6", "80", "1", "wss://" + proxy + "/desktop/https/10.1.2.3/10901", "ck-A"),
        Script("mapwebdav.sh")},
       {"ck-A", "pa ss"}},
      {"vnc to the local forward, port 65535 not wrapped",
       {"desk", 65535, "ck-B", false, "vnc", login, none, none, defaults, false},
       {Viewer("9", "40", "2", "127.0.0.1:69535", "ck-B"), Script("mapwebdav.sh")},
       {"ck-B"}},
      {"vnc through the web proxy, port 65535 not wrapped",
       {"10.1.2.3", 65535, "ck-C", false, "vnc", login, none, none, defaults, true},
       {Viewer("9", "40", "2", "wss://" + proxy + "/desktop/https/10.1.2.3/70535", "ck-C"),
        Script("mapwebdav.sh")},
       {"ck-C"}},
      {"legacy: X server and NX proxy",
       {"desk", 7001, "ck-D", false, "nx", login, none, none, defaults, false},
       {Program("vcxsrv", "vcxsrv",
                {":0", "-silent-dup-error", "-multiwindow", "-clipboard", "-notrayicon"}),
        Program("nxproxy", "nxproxy",
                {"-S", nxRoot + "ck-D,fullscreen=0,shmem=1,shpix=1,connect=127.0.0.1:7001"},
                {{"DISPLAY", "127.0.0.1:0"}}),
        Script("mapwebdav.sh")},
       {}},
      {"VNC in capitals is the legacy protocol",
       {"desk", 7002, "ck-E", false, "VNC", login, none, none, defaults, true},
       {Program("vcxsrv", "vcxsrv",
                {":0", "-silent-dup-error", "-multiwindow", "-clipboard", "-notrayicon"}),
        Program("nxproxy", "nxproxy",
                {"-S", nxRoot + "ck-E,fullscreen=0,shmem=1,shpix=1,connect=127.0.0.1:7002"},
                {{"DISPLAY", "127.0.0.1:0"}}),
        Script("mapwebdav.sh")},
       {}},
      {"tunnel mode with both shares",
       {"desk",
        5901,
        "ck-F",
        true,
        "vnc",
        login,
        {"ftp.example", 2121, "s4lt"},
        {"dav.example", 8443, "t"},
        {70, 5, 0},
        false},
       {Script("mapftp.sh", {user}, {{"PELLUCARD_FTP_PASSWORD", ftpShareHash}}),
        Ssh({"8021:ftp.example:2121", "2122:ftp.example:2122", "8022:dav.example:8443",
             "9901:127.0.0.1:5901"},
            "5901"),
        Viewer("5", "70", "0", "127.0.0.1:9901", "ck-F"), Script("unmapftp.sh"),
        Script("mapwebdav.sh")},
       {"ck-F", ftpShareHash, "pa ss"}},
      {"tunnel mode without shares, through the web proxy, port 65535",
       {"10.1.2.3", 65535, "ck-G", true, "vnc", login, none, none, defaults, true},
       {Ssh({"69535:127.0.0.1:65535"}, "65535"),
        Viewer("9", "40", "2", "wss://" + proxy + "/desktop/https/10.1.2.3/70535", "ck-G"),
        Script("unmapftp.sh"), Script("mapwebdav.sh")},
       {"ck-G"}},
      {"an FTP share at port 65535: its data port wraps to 0",
       {"desk", 5901, "ck-H", true, "vnc", login, {"f", 65535, "s"}, none, defaults, false},
       {Script("mapftp.sh", {user}, {{"PELLUCARD_FTP_PASSWORD", wrappedShareHash}}),
        Ssh({"8021:f:65535", "0:f:0", "9901:127.0.0.1:5901"}, "5901"),
        Viewer("9", "40", "2", "127.0.0.1:9901", "ck-H"), Script("unmapftp.sh"),
        Script("mapwebdav.sh")},
       {"ck-H", wrappedShareHash}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QueueSession(c.session);
    std::vector<Start> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    const std::vector<Start> starts = TakeStarts(expected.size());
    EXPECT_EQ(starts, expected);
    for (const Start& start : starts) {
      for (const std::string& argument : start.arguments) {
        for (const std::string& secret : c.secrets) {
          EXPECT_EQ(argument.find(secret), std::string::npos) << argument;
        }
      }
    }
    EXPECT_TRUE(PumpUntil([] { return !App().xServerProcess; }, 10));
  }
}

// Each start's program: the script for those that sh runs.
std::vector<std::string> Programs(const std::vector<Start>& starts) {
  std::vector<std::string> programs;
  for (const Start& start : starts) {
    programs.push_back(start.arguments.at(start.arguments.front() == "sh" ? 1 : 0));
  }
  return programs;
}

TEST_F(DesktopProgramsTest, ALegacySessionReusesTheHeldXServerAndDisconnectKillsIt) {
  const VaskNxSession session("desk", 7003, "ck", false, "nx", login, {}, {}, {}, false);
  setenv("RECORD_HOLD", "vcxsrv", 1);
  QueueSession(session);
  EXPECT_EQ(Programs(TakeStarts(3)),
            (std::vector<std::string>{install + "/nxproxy/nxproxy", install + "/vcxsrv/vcxsrv",
                                      install + "/scripts/mapwebdav.sh"}));
  unsetenv("RECORD_HOLD");
  ASSERT_NE(App().xServerProcess, nullptr);

  QueueSession(session);
  EXPECT_EQ(Programs(TakeStarts(2)), (std::vector<std::string>{install + "/nxproxy/nxproxy",
                                                               install + "/scripts/mapwebdav.sh"}));
  EXPECT_NE(App().xServerProcess, nullptr);

  App().Disconnect();
  EXPECT_TRUE(PumpUntil([] { return !App().xServerProcess; }, 10));
}

// Catches every message box, answering it at once.
class BoxRecorder : public wxModalDialogHook {
 public:
  BoxRecorder() { Register(); }
  int Enter(wxDialog* dialog) override {
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
      boxes.emplace_back(box->GetCaption().utf8_string(), box->GetMessage().utf8_string());
    }
    return wxID_OK;
  }
  std::vector<std::pair<std::string, std::string>> boxes;
};

template <typename Control>
Control* FindControl(wxWindow* parent, const std::function<bool(Control*)>& match) {
  for (wxWindow* child : parent->GetChildren()) {
    if (auto* control = dynamic_cast<Control*>(child); control && match(control)) return control;
    if (Control* found = FindControl<Control>(child, match)) return found;
  }
  return nullptr;
}

std::string LabelAt(const wxPoint& position) {
  auto* text = FindControl<wxStaticText>(
      App().frame, [&](wxStaticText* t) { return t->GetPosition() == position; });
  return text ? text->GetLabel().utf8_string() : "";
}

// Without its desktop program the session cannot go on: the box says so,
// the tunnel-mode ssh that did start is stopped and the window is idle. The
// viewer is taken out of the installation; the working folder still has one.
TEST_F(DesktopProgramsTest, ADesktopProgramThatCannotStartEndsTheSession) {
  const fs::path viewer = install + "/panoview/panoview";
  const fs::path away = install + "/panoview/away";
  fs::rename(viewer, away);
  struct PutBack {
    const fs::path &from, &to;
    ~PutBack() { fs::rename(from, to); }
  } putBack{away, viewer};
  setenv("RECORD_HOLD", "ssh", 1);
  BoxRecorder recorder;
  QueueSession({"desk", 5901, "ck", true, "vnc", login, {}, {}, {}, true});
  EXPECT_TRUE(PumpUntil([&] { return !recorder.boxes.empty() && !App().sshProcess; }, 15));
  unsetenv("RECORD_HOLD");
  ASSERT_EQ(recorder.boxes.size(), 1u);
  EXPECT_EQ(recorder.boxes[0].first, "Connection failed");
  EXPECT_EQ(recorder.boxes[0].second, "Cannot start " + install + "/panoview/panoview");
  EXPECT_EQ(App().desktopProcess, nullptr);
  EXPECT_EQ(LabelAt({400, 195}), "Not Connected");
  EXPECT_EQ(LabelAt({400, 325}), "Not Connected");
  auto* button = FindControl<wxButton>(App().frame, [](wxButton*) { return true; });
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetLabel(), "Connect");
  EXPECT_TRUE(button->IsEnabled());
  TakeStarts(0);
}

// The desktop's end kills the ssh port forward; the forward's own end then
// clears and frees it. An earlier connection's forward reporting its end
// late leaves the current one alone.
TEST(Lifecycle, TheDesktopsEndStopsTheForwardAndOnlyItsOwnEndClearsIt) {
  auto* earlier = new OpensshProcess(&App());
  auto* forward = new OpensshProcess(&App());
  const char* sleeper[] = {"sleep", "60", nullptr};
  ASSERT_GT(wxExecute(sleeper, wxEXEC_ASYNC, forward), 0);
  const long pid = forward->GetPid();
  App().activeConnection = {nullptr, forward};

  earlier->PostEvent(EVT_SESSION_FINISHED, "Tunnel connection finished");
  PumpUntil([] { return false; }, 0.3);
  EXPECT_EQ(App().activeConnection.second, forward);

  App().desktopProcess = new VaskNxProcess(&App(), EVT_DESKTOP_END);
  wxQueueEvent(&App(), new wxCommandEvent(EVT_DESKTOP_END, 0));
  EXPECT_TRUE(PumpUntil([] { return App().activeConnection.second == nullptr; }, 10));
  EXPECT_EQ(App().desktopProcess, nullptr);
  EXPECT_FALSE(wxProcess::Exists(pid));
}

}  // namespace

int main(int argc, char** argv) {
  auto* app = new VaskNxApp;
  return RunWxTests(argc, argv, app,
                    [app] { return RunInLauncherWindow(*app, "Desktop programs test"); });
}
