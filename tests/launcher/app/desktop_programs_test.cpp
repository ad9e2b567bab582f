// The programs that a ready session starts, as stand-ins installed beside
// this test program record them: the exact argument lists, working
// directories and environments. The real application and window; run by
// desktop_programs_test.sh under Xvfb, from another installation's folder,
// which the launcher must not look in.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "../lib/wx_test_main.h"
#include "app/app.h"
#include "app/process.h"
#include "app/program_launch.h"
#include "app/program_start.h"
#include "events/events.h"
#include "file_text.h"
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

// One start of an outside program. The NX proxy's options file is told by
// its text and the modes of the file and its folder, and its path in the
// arguments by kOptionsFile.
struct Start {
  std::vector<std::string> arguments;
  std::string cwd;
  Environment environment;
  std::string nxOptions{};
  std::string nxOptionsModes{};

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

constexpr char kOptionsFile[] = "<options file>";

// The options file's path in the NX proxy's display string: a new folder
// in the temporary folder.
void NameOptionsFile(std::vector<std::string>& arguments) {
  const std::regex path("^nx,options=(" + Env("TMPDIR") + "/pellucard-[A-Za-z0-9]{6}/options):");
  for (std::string& argument : arguments) {
    std::smatch match;
    if (std::regex_search(argument, match, path))
      argument.replace(11, match[1].length(), kOptionsFile);
  }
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
  if (!start.nxOptions.empty())
    *out << " options " << start.nxOptionsModes << ": " << start.nxOptions;
}

// The stand-ins' records: each folder is named so only once it is whole.
std::vector<fs::path> Records() {
  std::vector<fs::path> records;
  for (const auto& entry : fs::directory_iterator(Env("RECORD_DIR"))) {
    if (entry.path().filename().string().starts_with("record-")) records.push_back(entry.path());
  }
  return records;
}

size_t CompleteRecords() { return Records().size(); }

// The processes whose records an earlier TakeStarts took: a program held
// across cases (the legacy X server) has noted its start.
std::set<std::string>& TakenStarts() {
  static std::set<std::string> taken;
  return taken;
}

// Every program that the launcher started and that has not ended yet has
// noted its start: none of them can still add a record.
bool StartsRecorded() {
  std::set<std::string> recorded = TakenStarts();
  for (const fs::path& record : Records()) recorded.insert(ReadText(record / "pid"));
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // After the command's closing parenthesis: the state, then the parent.
    const std::string stat = FileText(entry.path() / "stat");
    const size_t end = stat.rfind(')');
    char state = 0;
    int parent = 0;
    if (end == std::string::npos || sscanf(stat.c_str() + end + 1, " %c %d", &state, &parent) != 2)
      continue;
    if (parent == getpid() && state != 'Z' && !recorded.contains(pid)) return false;
  }
  return true;
}

// Waits for `count` starts, for every watched program's end and for every
// started program's record, and takes what was recorded, in a fixed order.
std::vector<Start> TakeStarts(size_t count) {
  EXPECT_TRUE(PumpUntil(
      [&] {
        return CompleteRecords() >= count && !App().desktopProcess && !App().sshProcess &&
               StartsRecorded();
      },
      15))
      << "the started programs did not all note their starts and end";
  std::vector<Start> starts;
  for (const fs::path& record : Records()) {
    Start start{ReadList(record / "arguments"),
                ReadText(record / "cwd"),
                {},
                ReadText(record / "options"),
                ReadText(record / "options-modes")};
    NameOptionsFile(start.arguments);
    for (const std::string& variable : ReadList(record / "environment")) {
      const size_t equals = variable.find('=');
      start.environment[variable.substr(0, equals)] = variable.substr(equals + 1);
    }
    starts.push_back(std::move(start));
    TakenStarts().insert(ReadText(record / "pid"));
    fs::remove_all(record);
  }
  std::sort(starts.begin(), starts.end());
  return starts;
}

// What the session request queues when it succeeds.
void QueueSession(const VaskNxSession& session) {
  wxQueueEvent(&App(), MakeThreadEvent(EVT_SESSION_READY, session));
  wxQueueEvent(&App(), MakeThreadEvent(EVT_SESSION_CONNECTED, session.GetLogin()));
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

class DesktopProgramsTest : public testing::Test {
 protected:
  // A program of the installation: the folder it lives in is its working
  // directory, and it gets the launcher's environment with `set` on top.
  Start Program(const std::string& folder, const std::string& name,
                std::vector<std::string> arguments, const Environment& set = {},
                const std::string& removed = "") const {
    arguments.insert(arguments.begin(), install + "/" + folder + "/" + name);
    Environment environment = launcher;
    for (const auto& [key, value] : set) environment[key] = value;
    environment.erase(removed);
    return {arguments, install + "/" + folder, environment};
  }

  // The NX proxy, its options in a file of the user's own.
  Start NxProxy(const std::string& port, const std::string& cookie) const {
    Start start = Program("nxproxy", "nxproxy",
                          {"-S", std::string("nx,options=") + kOptionsFile + ":" + port},
                          {{"DISPLAY", "127.0.0.1:0"}});
    start.nxOptions = "nx,root=" + Env("TMPDIR") + ",session=vask,cookie=" + cookie +
                      ",fullscreen=0,shmem=1,shpix=1,connect=127.0.0.1:" + port;
    start.nxOptionsModes = "600 700";
    return start;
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

  // Pinned to the installation's files, whose paths hold a space, '%' and
  // '"' (desktop_programs_test.sh); without the user's agent.
  Start Ssh(std::vector<std::string> forwards, const std::string& port) const {
    const auto quoted = [](const std::string& path) {
      return "\"" +
             std::regex_replace(std::regex_replace(path, std::regex("%"), "%%"), std::regex("\""),
                                "\\\"") +
             "\"";
    };
    std::vector<std::string> arguments = {"-F",    "none",
                                          "-o",    "StrictHostKeyChecking=yes",
                                          "-o",    "UserKnownHostsFile=" + quoted(KnownHostsPath()),
                                          "-o",    "GlobalKnownHostsFile=/dev/null",
                                          "-o",    "UpdateHostKeys=no",
                                          "-o",    "IdentityFile=" + quoted(ForwardKeyPath()),
                                          "-o",    "IdentitiesOnly=yes",
                                          "-o",    "IdentityAgent=none",
                                          "-o",    "BatchMode=yes",
                                          "-o",    "ExitOnForwardFailure=yes",
                                          "-v",    "-l",
                                          "vasknx"};
    for (const std::string& forward : forwards) {
      arguments.insert(arguments.end(), {"-L", "127.0.0.1:" + forward});
    }
    arguments.insert(arguments.end(), {"-p", port, "127.0.0.1"});
    return Program("openssh", "ssh", arguments, {}, "SSH_AUTH_SOCK");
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
  const std::string user = login.GetUsername();
  const DriveShare none;
  const VncSettings defaults;
  const Start xServer = Program(
      "vcxsrv", "vcxsrv", {":0", "-silent-dup-error", "-multiwindow", "-clipboard", "-notrayicon"});
  using Boxes = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* what;
    VaskNxSession session;
    std::vector<Start> expected;
    std::vector<std::string> secrets;  // in no argument
    Boxes boxes{};
  };
  // ssh refuses a forward whose port is out of range and ends: nothing
  // starts towards its forwards.
  const auto refused = [](const std::string& forward) {
    return Boxes{{"Connection failed",
                  "The ssh tunnel ended before its forwards were ready: Bad local forwarding "
                  "specification '127.0.0.1:" +
                      forward + "'"}};
  };
  const Case cases[] = {
      {"vnc through the web proxy",
       {"10.1.2.3", 5901, "ck-A", false, "vnc", login, none, none, {80, 6, 1}, true},
       {Viewer("6", "80", "1", "wss://" + proxy + "/desktop/https/10.1.2.3/10901", "ck-A")},
       {"ck-A", "pa ss"}},
      {"vnc to the local forward, port 65535 not wrapped",
       {"desk", 65535, "ck-B", false, "vnc", login, none, none, defaults, false},
       {Viewer("9", "40", "2", "127.0.0.1:69535", "ck-B")},
       {"ck-B"}},
      {"vnc through the web proxy, port 65535 not wrapped",
       {"10.1.2.3", 65535, "ck-C", false, "vnc", login, none, none, defaults, true},
       {Viewer("9", "40", "2", "wss://" + proxy + "/desktop/https/10.1.2.3/70535", "ck-C")},
       {"ck-C"}},
      {"legacy: X server and NX proxy",
       {"desk", 7001, "ck-D", false, "nx", login, none, none, defaults, false},
       {xServer, NxProxy("7001", "ck-D")},
       {"ck-D"}},
      {"VNC in capitals is the legacy protocol",
       {"desk", 7002, "ck-E", false, "VNC", login, none, none, defaults, true},
       {xServer, NxProxy("7002", "ck-E")},
       {"ck-E"}},
      {"a WebDAV share outside tunnel mode has no forward to map",
       {"desk",
        5901,
        "ck-J",
        false,
        "vnc",
        login,
        none,
        {"dav.example", 8443, "t"},
        defaults,
        false},
       {Viewer("9", "40", "2", "127.0.0.1:9901", "ck-J")},
       {"ck-J"}},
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
       {Ssh({"69535:127.0.0.1:65535"}, "65535"), Script("unmapftp.sh")},
       {"ck-G"},
       refused("69535:127.0.0.1:65535")},
      {"an FTP share at port 65535: its data port wraps to 0",
       {"desk", 5901, "ck-H", true, "vnc", login, {"f", 65535, "s"}, none, defaults, false},
       {Ssh({"8021:f:65535", "0:f:0", "9901:127.0.0.1:5901"}, "5901"), Script("unmapftp.sh")},
       {"ck-H"},
       refused("0:f:0")},
      {"legacy in tunnel mode with a WebDAV share",
       {"desk", 7004, "ck-I", true, "nx", login, none, {"dav", 8443, "t"}, defaults, false},
       {xServer, Ssh({"8022:dav:8443", "11004:127.0.0.1:7004"}, "7004"), NxProxy("7004", "ck-I"),
        Script("unmapftp.sh"), Script("mapwebdav.sh")},
       {"ck-I"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxRecorder recorder;
    QueueSession(c.session);
    std::vector<Start> expected = c.expected;
    std::sort(expected.begin(), expected.end());
    const std::vector<Start> starts = TakeStarts(expected.size());
    EXPECT_EQ(starts, expected);
    EXPECT_EQ(recorder.boxes, c.boxes);
    for (const Start& start : starts) {
      for (const std::string& argument : start.arguments) {
        for (const std::string& secret : c.secrets) {
          EXPECT_EQ(argument.find(secret), std::string::npos) << argument;
        }
      }
    }
    EXPECT_TRUE(PumpUntil([] { return !App().xServerProcess; }, 10));
    // The NX proxy's options went with it.
    EXPECT_TRUE(fs::is_empty(Env("TMPDIR")));
  }
}

// Each start's program: the script for those that sh runs.
std::vector<std::string> Programs(const std::vector<Start>& starts) {
  std::vector<std::string> programs;
  for (const Start& start : starts) {
    const std::vector<std::string>& arguments = start.arguments;
    const size_t program = !arguments.empty() && arguments.front() == "sh" ? 1 : 0;
    programs.push_back(program < arguments.size() ? arguments[program] : "<no program>");
  }
  return programs;
}

TEST_F(DesktopProgramsTest, ALegacySessionReusesTheHeldXServerAndDisconnectKillsIt) {
  const VaskNxSession session("desk", 7003, "ck", false, "nx", login, {}, {}, {}, false);
  setenv("RECORD_HOLD", "vcxsrv", 1);
  QueueSession(session);
  EXPECT_EQ(Programs(TakeStarts(2)),
            (std::vector<std::string>{install + "/nxproxy/nxproxy", install + "/vcxsrv/vcxsrv"}));
  unsetenv("RECORD_HOLD");
  ASSERT_NE(App().xServerProcess, nullptr);

  QueueSession(session);
  EXPECT_EQ(Programs(TakeStarts(1)), (std::vector<std::string>{install + "/nxproxy/nxproxy"}));
  EXPECT_NE(App().xServerProcess, nullptr);

  App().Disconnect();
  EXPECT_TRUE(PumpUntil([] { return !App().xServerProcess; }, 10));
}

// Disconnect pressed as the viewer starts, through the launcher's own start:
// the kill reaches the program also before it has made its process group.
TEST_F(DesktopProgramsTest, DisconnectAtOnceAfterTheStartEndsTheProgram) {
  const VaskNxSession session("desk", 5901, "ck", false, "vnc", login, {}, {}, {}, false);
  setenv("RECORD_HOLD", "panoview", 1);
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE(round);
    auto* watcher = new VaskNxProcess(&App(), EVT_DESKTOP_END);
    ASSERT_NE(StartProgram(DesktopStart(session, InstallationPlaces::Current(), ""), watcher), 0);
    App().desktopProcess = watcher;
    App().Disconnect();
    ASSERT_TRUE(PumpUntil([] { return !App().desktopProcess; }, 10))
        << "the viewer still runs after Disconnect";
  }
  unsetenv("RECORD_HOLD");
  for (const auto& entry : fs::directory_iterator(Env("RECORD_DIR"))) fs::remove_all(entry.path());
}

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

// Moves a file of the installation back where it was at the end of a case.
struct PutBack {
  const fs::path &from, &to;
  ~PutBack() { fs::rename(from, to); }
};

// Without its desktop program the session cannot go on: the box says so,
// the tunnel-mode ssh that did start is stopped and the window is idle. The
// viewer is taken out of the installation; the working folder still has one.
TEST_F(DesktopProgramsTest, ADesktopProgramThatCannotStartEndsTheSession) {
  const fs::path viewer = install + "/panoview/panoview";
  const fs::path away = install + "/panoview/away";
  fs::rename(viewer, away);
  const PutBack putBack{away, viewer};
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

bool WindowIsIdle() {
  auto* button = FindControl<wxButton>(App().frame, [](wxButton*) { return true; });
  return LabelAt({400, 195}) == "Not Connected" && LabelAt({400, 325}) == "Not Connected" &&
         button && button->GetLabel() == "Connect" && button->IsEnabled();
}

// Until ssh holds every forward's port, whoever listens there would get the
// desktop's password and keys or a share's password: nothing starts, and
// the session fails with the reason.
TEST_F(DesktopProgramsTest, ATunnelWhoseForwardsNeverOpenStartsNothingTowardsThem) {
  const DriveShare ftp{"ftp.example", 2121, "s4lt"}, webdav{"dav.example", 8443, "t"};
  const struct {
    const char* what;
    VaskNxSession session;
    std::vector<std::string> programs;
  } cases[] = {
      {"vnc",
       {"desk", 5901, "ck", true, "vnc", login, ftp, webdav, {}, false},
       {install + "/openssh/ssh", install + "/scripts/unmapftp.sh"}},
      {"legacy",
       {"desk", 7001, "ck", true, "nx", login, ftp, webdav, {}, false},
       {install + "/openssh/ssh", install + "/vcxsrv/vcxsrv", install + "/scripts/unmapftp.sh"}},
  };
  setenv("RECORD_FORWARDS", "never", 1);
  App().tunnelWait = std::chrono::seconds(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoxRecorder recorder;
    QueueSession(c.session);
    EXPECT_TRUE(PumpUntil([&] { return !recorder.boxes.empty() && !App().sshProcess; }, 15));
    EXPECT_EQ(
        recorder.boxes,
        (std::vector<std::pair<std::string, std::string>>{
            {"Connection failed", "The ssh tunnel's forwards were not ready after 2 seconds"}}));
    EXPECT_EQ(App().desktopProcess, nullptr);
    EXPECT_TRUE(WindowIsIdle());
    EXPECT_EQ(Programs(TakeStarts(c.programs.size())), c.programs);
    App().Disconnect();
    EXPECT_TRUE(PumpUntil([] { return !App().xServerProcess; }, 10));
  }
  unsetenv("RECORD_FORWARDS");
  App().tunnelWait = std::chrono::seconds(30);
}

TEST_F(DesktopProgramsTest, DisconnectWhileTheTunnelWaitsEndsTheSessionQuietly) {
  setenv("RECORD_FORWARDS", "never", 1);
  BoxRecorder recorder;
  QueueSession({"desk", 5901, "ck", true, "vnc", login, {}, {}, {}, false});
  // The stand-in has noted its start and waits, as ssh waits for a server.
  EXPECT_TRUE(PumpUntil([] { return CompleteRecords() == 1; }, 10));
  ASSERT_TRUE(App().tunnelWatch && App().tunnelWatch->IsWaiting());
  App().ToggleConnection("", "");
  EXPECT_TRUE(WindowIsIdle());
  EXPECT_TRUE(PumpUntil([] { return !App().sshProcess; }, 10));
  EXPECT_TRUE(recorder.boxes.empty());
  EXPECT_EQ(Programs(TakeStarts(2)),
            (std::vector<std::string>{install + "/openssh/ssh", install + "/scripts/unmapftp.sh"}));
  unsetenv("RECORD_FORWARDS");
}

// The real ssh against a real sshd on loopback, with the pinned options and
// the installation's files under a path with a space, '%' and '"'. The
// server's login banner says what ssh says once its forward listens.
TEST_F(DesktopProgramsTest, TheRealSshHoldsItsForwardOrEndsTheSession) {
  // The installation's ssh is the system's for this case.
  const fs::path ssh = install + "/openssh/ssh";
  const fs::path standIn = install + "/openssh/stand-in";
  fs::rename(ssh, standIn);
  fs::create_symlink(Env("REAL_SSH"), ssh);
  const PutBack putBack{standIn, ssh};
  const int sshPort = std::stoi(Env("SSHD_PORT"));
  const VaskNxSession session("desk", sshPort, "ck", true, "vnc", login, {}, {}, {}, false);
  {
    // Another listener already holds the display's forward port.
    const int held = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(sshPort + 4000));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(held, 4), 0);
    BoxRecorder recorder;
    QueueSession(session);
    EXPECT_TRUE(PumpUntil([&] { return !recorder.boxes.empty() && !App().sshProcess; }, 30));
    close(held);
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].first, "Connection failed");
    EXPECT_EQ(recorder.boxes[0].second,
              "The ssh tunnel ended before its forwards were ready: bind [127.0.0.1]:" +
                  std::to_string(sshPort + 4000) + ": Address already in use");
    EXPECT_TRUE(WindowIsIdle());
    EXPECT_EQ(Programs(TakeStarts(1)),
              (std::vector<std::string>{install + "/scripts/unmapftp.sh"}));
  }
  BoxRecorder recorder;
  QueueSession(session);
  const std::vector<Start> starts = TakeStarts(2);
  EXPECT_TRUE(recorder.boxes.empty());
  EXPECT_EQ(Programs(starts), (std::vector<std::string>{install + "/panoview/panoview",
                                                        install + "/scripts/unmapftp.sh"}));
}

// A server's or a child's text that is not valid UTF-8 reaches its box, each
// invalid byte shown as U+FFFD, rather than leaving the box empty.
TEST(FailureBoxes, KeepTextThatIsNotUtf8) {
  struct Case {
    wxEventType type;
    std::string text;
    std::pair<std::string, std::string> box;
  };
  const Case cases[] = {
      {EVT_LOGIN_FAILED, "mot de passe refus\xe9", {"Login failed", "mot de passe refus\ufffd"}},
      {EVT_SESSION_FAILED,
       std::string("{\"host\": 1}\0\xff", 13),
       {"Connection failed", "{\"host\": 1}\ufffd\ufffd"}},
      {EVT_SESSION_FAILED,
       "ssh: banner \x1b[2J\xc3\x28",
       {"Connection failed", "ssh: banner \ufffd[2J\ufffd("}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BoxRecorder recorder;
    wxQueueEvent(&App(), MakeThreadEvent(c.type, c.text));
    EXPECT_TRUE(PumpUntil([&] { return !recorder.boxes.empty(); }, 10));
    EXPECT_EQ(recorder.boxes, (std::vector<std::pair<std::string, std::string>>{c.box}));
  }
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
