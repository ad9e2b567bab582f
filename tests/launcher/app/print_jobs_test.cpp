// Printing from end to end: the real application and window, the printing
// worker against a private sshd, and lp against a private cupsd whose
// printers write every job to a file. Run by print_jobs_test.sh.
#include <gtest/gtest.h>
#include <libssh/libssh.h>
#include <signal.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "../lib/wx_test_main.h"
#include "../ssh/print_account.h"
#include "app/app.h"
#include "app/process.h"
#include "events/events.h"
#include "platform/resources.h"
#include "ssh/sftp_thread.h"
#include "ui/frame.h"

namespace fs = std::filesystem;
using printtest::Env;
using printtest::PrintAccount;
using printtest::ReadFile;

namespace {

// The application, with its message boxes noted instead of shown.
class PrintingApp : public VaskNxApp {
 public:
  void ShowMessage(const wxString& text, const wxString& caption) override {
    boxes.push_back((caption + ": " + text).utf8_string());
  }
  std::vector<std::string> boxes;
};

PrintingApp& App() { return static_cast<PrintingApp&>(*wxTheApp); }

// The live processes whose parent is this one and whose name is `name`.
std::vector<long> ChildrenNamed(const std::string& name) {
  std::vector<long> children;
  for (const printtest::ProcessEntry& process : printtest::Processes()) {
    if (process.parent == getpid() && process.state != 'Z' && process.name == name)
      children.push_back(process.pid);
  }
  return children;
}

// Gone, or a zombie that nobody waits for.
bool Ended(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, state;
  return !(stat >> pidText >> name >> state) || state == "Z";
}

// The documents that an exit kept in the user's cache folder.
std::vector<fs::path> KeptFiles() {
  const fs::path folder = fs::path(Env("XDG_CACHE_HOME")) / "pellucardclient";
  if (!fs::exists(folder)) return {};
  return {fs::directory_iterator(folder), fs::directory_iterator()};
}

template <typename Control>
Control* FindControl(wxWindow* parent, const std::function<bool(Control*)>& match) {
  for (wxWindow* child : parent->GetChildren()) {
    if (auto* control = dynamic_cast<Control*>(child); control && match(control)) return control;
    if (Control* found = FindControl<Control>(child, match)) return found;
  }
  return nullptr;
}

// The printer status as the window shows it, each value it took in order.
// Handlers change it only while an event is handled, so looking before every
// event sees every value.
class StatusHistory : public wxEventFilter {
 public:
  explicit StatusHistory(wxStaticText* label) : label(label) { wxEvtHandler::AddFilter(this); }
  ~StatusHistory() override { Stop(); }

  // No more looks: the window is about to go.
  void Stop() {
    if (label) wxEvtHandler::RemoveFilter(this);
    label = nullptr;
  }

  int FilterEvent(wxEvent&) override {
    Look();
    return Event_Skip;
  }

  void Look() {
    if (!label) return;
    const std::string now = label->GetLabel().utf8_string();
    if (values.empty() || values.back() != now) values.push_back(now);
  }

  // True when `expected` appears in order, one value right after the other.
  bool Shows(const std::vector<std::string>& expected) const {
    return std::search(values.begin(), values.end(), expected.begin(), expected.end()) !=
           values.end();
  }

  std::string Text() const {
    std::string text;
    for (const std::string& value : values) text += "[" + value + "] ";
    return text;
  }

  std::vector<std::string> values;

 private:
  wxStaticText* label;
};

class PrintJobsTest : public testing::Test {
 protected:
  void SetUp() override {
    account.Clear();
    account.MakeFolder(account.FirstFolder());
    for (const auto& entry : fs::directory_iterator(tempDir)) fs::remove_all(entry);
    SelectPrinter("PrnA");
    history.Look();
    App().printerThread = MakeWorker(PrintHost{Env("PRINT_TEST_HOST"), Env("SSHD_KNOWN_HOSTS")});
    ASSERT_TRUE(App().workers.Start(App().printerThread));
    ASSERT_TRUE(PumpUntil([&] { return Status() == "Connected"; }, 30)) << history.Text();
  }

  // As at the end of the desktop: the worker is asked to stop, and its end
  // event clears it and the status.
  void TearDown() override {
    App().DeletePrinterThread();
    EXPECT_TRUE(PumpUntil([] { return App().printerThread == nullptr; }, 30));
    EXPECT_EQ(Status(), "Not Connected");
  }

  virtual SftpThread* MakeWorker(PrintHost host) {
    return new SftpThread(&App(), account.Name(), Env("PRINT_TEST_PASSWORD"), std::move(host));
  }

  static void SelectPrinter(const wxString& name) {
    auto* choice = FindControl<wxChoice>(
        App().frame, [&](wxChoice* c) { return c->FindString(name) != wxNOT_FOUND; });
    ASSERT_NE(choice, nullptr);
    choice->SetStringSelection(name);
    ASSERT_EQ(App().frame->GetSelectedPrinter(), name.utf8_string());
  }

  std::string Status() {
    history.Look();
    return history.values.back();
  }

  // What each printer has written so far.
  static std::multiset<std::string> Printed(const std::string& printer) {
    std::multiset<std::string> jobs;
    for (const auto& entry : fs::directory_iterator(fs::path(Env("CUPSD_OUT")) / printer))
      if (entry.path().extension() == ".prn") jobs.insert(ReadFile(entry.path()));
    return jobs;
  }

  bool WaitForPrinted(const std::string& printer, size_t count) {
    return PumpUntil([&] { return Printed(printer).size() >= count; }, 30);
  }

  bool LocalCopiesGone() {
    return PumpUntil([&] { return fs::is_empty(tempDir); }, 10);
  }

  static wxStaticText* PrinterStatusLabel() {
    return FindControl<wxStaticText>(
        App().frame, [](wxStaticText* text) { return text->GetPosition() == wxPoint(400, 325); });
  }

  PrintAccount account{Env("PRINT_TEST_ACCOUNT")};
  const fs::path tempDir = Env("TMPDIR");
  StatusHistory history{PrinterStatusLabel()};
};

TEST_F(PrintJobsTest, EachFileGoesToThePrinterSelectedWhenItArrives) {
  const size_t before = Printed("PrnA").size();
  const std::string first = printtest::Document(30000, 11);
  account.Drop(account.FirstFolder() / "first.pdf", first);
  ASSERT_TRUE(WaitForPrinted("PrnA", before + 1));
  EXPECT_EQ(Printed("PrnA").count(first), 1u);
  EXPECT_TRUE(LocalCopiesGone());
  ASSERT_TRUE(PumpUntil([&] { return Status() == "Connected"; }, 10));
  EXPECT_TRUE(
      history.Shows({"Connected", "Waiting for file", "Downloading", "Printing", "Connected"}))
      << history.Text();

  SelectPrinter("PrnB");
  const std::string second = printtest::Document(2000, 12);
  account.Drop(account.FirstFolder() / "second.pdf", second);
  ASSERT_TRUE(WaitForPrinted("PrnB", Printed("PrnB").size() + 1));
  EXPECT_EQ(Printed("PrnB").count(second), 1u);
  EXPECT_EQ(Printed("PrnA").size(), before + 1);
  EXPECT_TRUE(LocalCopiesGone());
}

// With lp held back for a few seconds, the second file is handed over while
// the first still prints: both jobs run at once, and the first one's end
// shows "Connected" while the second still prints.
TEST_F(PrintJobsTest, TwoJobsAtOnceBothPrint) {
  const std::string path = Env("PATH");
  setenv("PATH", (Env("PRINT_TEST_SLOW_LP_DIR") + ":" + path).c_str(), 1);
  const size_t before = Printed("PrnA").size();
  const std::string one = printtest::Document(4000, 13);
  const std::string two = printtest::Document(5000, 14);
  account.Drop(account.FirstFolder() / "one.pdf", one);
  account.Drop(account.FirstFolder() / "two.pdf", two);
  const bool printed = WaitForPrinted("PrnA", before + 2);
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(printed);
  EXPECT_EQ(Printed("PrnA").count(one), 1u);
  EXPECT_EQ(Printed("PrnA").count(two), 1u);
  EXPECT_TRUE(LocalCopiesGone());
  EXPECT_TRUE(
      history.Shows({"Printing", "Waiting for file", "Downloading", "Printing", "Connected"}))
      << history.Text();
}

// A printer removed after it was chosen: lp fails, and the document, gone
// from the server, stays here; the status says so with lp's own words
// instead of going back to "Connected".
TEST_F(PrintJobsTest, FailedPrintKeepsTheFileAndSaysSo) {
  SelectPrinter("PrnGone");
  ASSERT_EQ(std::system("lpadmin -x PrnGone"), 0);
  const std::string document = printtest::Document(3000, 15);
  account.Drop(account.FirstFolder() / "kept.pdf", document);
  ASSERT_TRUE(PumpUntil([&] { return Status().starts_with("Printing failed: "); }, 30))
      << history.Text();
  const std::vector<fs::path> kept{fs::directory_iterator(tempDir), fs::directory_iterator()};
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(Status(), "Printing failed: The printer or class does not exist (kept as " +
                          kept[0].string() + ")");
  EXPECT_TRUE(ReadFile(kept[0]) == document);
  EXPECT_TRUE(history.Shows({"Printing", Status()})) << history.Text();
}

// A worker that has ended keeps its object until its end event is handled,
// so the desktop's end may still ask it to stop.
TEST_F(PrintJobsTest, AskingAnEndedWorkerToStopIsHarmless) {
  SftpThread* worker = App().printerThread;
  worker->RequestStop();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (worker->IsAlive() && std::chrono::steady_clock::now() < deadline) wxMilliSleep(10);
  ASSERT_FALSE(worker->IsAlive());
  App().DeletePrinterThread();
  EXPECT_EQ(App().printerThread, worker);
}

// The printing host drops the connection, as a restart of its server would:
// the failure is told once, the status says that printing reconnects, and
// documents print again once it is back.
TEST_F(PrintJobsTest, LostConnectionIsToldAndPrintingResumes) {
  App().boxes.clear();
  ASSERT_GT(printtest::DropSshConnections(), 0u);
  ASSERT_TRUE(PumpUntil([&] { return Status() == kReconnectingStatus; }, 10)) << history.Text();
  ASSERT_TRUE(PumpUntil([&] { return Status() == "Connected"; }, 30)) << history.Text();
  EXPECT_TRUE(history.Shows({"Connected", kReconnectingStatus, "Connected"})) << history.Text();
  EXPECT_EQ(App().boxes, std::vector<std::string>{"Printing failed: PRINTER connection failed"});

  const size_t before = Printed("PrnA").size();
  const std::string document = printtest::Document(3000, 20);
  account.Drop(account.FirstFolder() / "again.pdf", document);
  ASSERT_TRUE(WaitForPrinted("PrnA", before + 1));
  EXPECT_EQ(Printed("PrnA").count(document), 1u);
}

// The printer status after Disconnect: "Not Connected" once no worker runs,
// with no "Connecting..." on the way and no "Connected" from a print job
// that ends later.
class PrinterStatusAfterDisconnect : public PrintJobsTest {
 protected:
  // A desktop program as the session runs it, and the button that ends it.
  void RunDesktop() {
    auto* desktop = new VaskNxProcess(&App(), EVT_DESKTOP_END);
    App().desktopProcess = desktop;
    ASSERT_GT(wxExecute("sleep 60", wxEXEC_ASYNC | wxEXEC_MAKE_GROUP_LEADER, desktop), 0);
    App().frame->SetButtonState("Disconnect", true);
  }

  // Presses the button, and waits until the desktop program has ended and
  // no printing worker runs any more.
  void Disconnect() {
    auto* button = FindControl<wxButton>(App().frame, [](wxButton*) { return true; });
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button->GetLabel(), "Disconnect");
    history.values = {Status()};
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    ASSERT_TRUE(PumpUntil(
        [] { return !App().desktopProcess && !App().printerThread && !App().HasPendingEvents(); },
        30))
        << history.Text();
  }

  bool Shown(const std::string& status) const {
    return std::count(history.values.begin(), history.values.end(), status) > 0;
  }
};

TEST_F(PrinterStatusAfterDisconnect, WhenTheWorkerHadEnded) {
  App().DeletePrinterThread();
  ASSERT_TRUE(PumpUntil([] { return App().printerThread == nullptr; }, 30));
  RunDesktop();
  Disconnect();
  EXPECT_EQ(Status(), "Not Connected");
  EXPECT_FALSE(Shown("Connecting...")) << history.Text();
}

TEST_F(PrinterStatusAfterDisconnect, WhileADocumentPrints) {
  const std::string path = Env("PATH");
  setenv("PATH", (Env("PRINT_TEST_SLOW_LP_DIR") + ":" + path).c_str(), 1);
  const size_t before = Printed("PrnA").size();
  account.Drop(account.FirstFolder() / "late.pdf", printtest::Document(3000, 21));
  const bool printing = PumpUntil([&] { return Status() == "Printing"; }, 30);
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(printing) << history.Text();
  RunDesktop();
  Disconnect();
  ASSERT_TRUE(WaitForPrinted("PrnA", before + 1));
  ASSERT_TRUE(PumpUntil([] { return App().printJobs.Empty() && !App().HasPendingEvents(); }, 30));
  EXPECT_EQ(Status(), "Not Connected");
  EXPECT_FALSE(Shown("Connected")) << history.Text();
  EXPECT_FALSE(Shown("Connecting...")) << history.Text();
}

// A document kept by an earlier exit (PrintJobsAtExit.WhileLpHangs, run
// just before in a program of its own) prints once the worker has signed in.
using PrintJobsAfterAnExit = PrintJobsTest;

TEST_F(PrintJobsAfterAnExit, KeptDocumentPrintsAtTheNextSignIn) {
  const std::string document = printtest::Document(4000, 19);
  EXPECT_TRUE(PumpUntil([&] { return Printed("PrnA").count(document) > 0; }, 30));
  EXPECT_EQ(Printed("PrnA").count(document), 1u);
  EXPECT_TRUE(PumpUntil([] { return KeptFiles().empty(); }, 10));
}

// The exit while printing is under way, once per program: print_jobs_test.sh
// runs each case on its own. No document is lost: it is printed before the
// exit ends or stays on the server. No copy is left here.
class PrintJobsAtExit : public PrintJobsTest {
 protected:
  void TearDown() override {}  // the exit has ended the worker

  // Closes as the window's close box does, and handles events until the
  // exit has destroyed the window.
  void Close() {
    App().leaveAtOnce = [] { ADD_FAILURE() << "the exit could not join a worker"; };
    history.Stop();
    App().Shutdown();
    ASSERT_TRUE(PumpUntil([] { return App().frame == nullptr; }, 15));
  }

  void UseSlowLp() {
    setenv("PATH", (Env("PRINT_TEST_SLOW_LP_DIR") + ":" + Env("PATH")).c_str(), 1);
  }

  // Printed once and gone from the server, or kept there whole; either way
  // no copy is left here.
  void ExpectNotLost(const std::string& name, const std::string& document, size_t printedBefore) {
    const fs::path remote = account.FirstFolder() / name;
    const bool printed = Printed("PrnA").count(document) == 1;
    EXPECT_TRUE(printed || (fs::exists(remote) && ReadFile(remote) == document));
    EXPECT_EQ(Printed("PrnA").size(), printedBefore + (printed ? 1 : 0));
    EXPECT_TRUE(fs::is_empty(tempDir));
  }
};

TEST_F(PrintJobsAtExit, DuringADownload) {
  const size_t before = Printed("PrnA").size();
  const std::string document = printtest::Document(64 << 20, 16);
  account.Drop(account.FirstFolder() / "big.pdf", document);
  ASSERT_TRUE(PumpUntil([&] { return Status() == "Downloading"; }, 30)) << history.Text();
  Close();
  ExpectNotLost("big.pdf", document, before);
}

// With lp held back, the job still prints when the window closes.
TEST_F(PrintJobsAtExit, WithAJobPrinting) {
  UseSlowLp();
  const size_t before = Printed("PrnA").size();
  const std::string document = printtest::Document(4000, 17);
  account.Drop(account.FirstFolder() / "slow.pdf", document);
  ASSERT_TRUE(PumpUntil([&] { return Status() == "Printing"; }, 30)) << history.Text();
  Close();
  // lp has handed the job to the scheduler, whose backend writes it a
  // little later.
  EXPECT_TRUE(PumpUntil([&] { return Printed("PrnA").count(document) == 1; }, 30));
  ExpectNotLost("slow.pdf", document, before);
}

// With the CUPS scheduler not answering, lp hangs when the window closes: at
// the exit's bound it is ended with its process group, and its document is
// kept in the user's cache folder; nothing is left in the temporary folder.
TEST_F(PrintJobsAtExit, WhileLpHangs) {
  const long cupsd = std::stol(Env("CUPSD_PID"));
  const std::string document = printtest::Document(4000, 19);
  ASSERT_EQ(kill(cupsd, SIGSTOP), 0);
  account.Drop(account.FirstFolder() / "held.pdf", document);
  const bool printing = PumpUntil([&] { return Status() == "Printing"; }, 30);
  const std::vector<long> lp = ChildrenNamed("lp");
  if (printing) Close();
  kill(cupsd, SIGCONT);
  ASSERT_TRUE(printing) << history.Text();
  ASSERT_EQ(lp.size(), 1u);
  EXPECT_TRUE(PumpUntil([&] { return Ended(lp[0]); }, 10));
  EXPECT_TRUE(fs::is_empty(tempDir));
  const std::vector<fs::path> kept = KeptFiles();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(kept[0].filename().string().starts_with("unprinted document ")) << kept[0];
  EXPECT_TRUE(ReadFile(kept[0]) == document);
  EXPECT_FALSE(fs::exists(account.FirstFolder() / "held.pdf"));
}

// A worker that holds each file once it is here, before it is removed from
// the server, until the test releases it.
class HoldingWorker : public SftpThread {
 public:
  using SftpThread::SftpThread;
  std::atomic<bool> holding{false};
  std::atomic<bool> released{false};

 protected:
  void Downloaded() override {
    holding = true;
    while (!released) wxMilliSleep(10);
  }
};

class PrintJobsAtExitHeld : public PrintJobsAtExit {
 protected:
  SftpThread* MakeWorker(PrintHost host) override {
    worker = new HoldingWorker(&App(), account.Name(), Env("PRINT_TEST_PASSWORD"), std::move(host));
    return worker;
  }
  HoldingWorker* worker = nullptr;
};

// The close comes once the file is here and before it is removed there: the
// server keeps it for the next sign-in.
TEST_F(PrintJobsAtExitHeld, AfterTheDownloadBeforeTheRemoval) {
  const size_t before = Printed("PrnA").size();
  const std::string document = printtest::Document(4000, 18);
  account.Drop(account.FirstFolder() / "held.pdf", document);
  ASSERT_TRUE(PumpUntil([&] { return worker->holding.load(); }, 30)) << history.Text();
  App().CallAfter([&] { worker->released = true; });
  Close();
  EXPECT_TRUE(fs::exists(account.FirstFolder() / "held.pdf"));
  ExpectNotLost("held.pdf", document, before);
}

// A worker whose connection is lost once its first file is here and the
// server has removed it, before the answer to its removal comes.
class RemovalAnswerLostWorker : public SftpThread {
 public:
  RemovalAnswerLostWorker(wxEvtHandler* handler, const std::string& user,
                          const std::string& password, PrintHost host, fs::path remote)
      : SftpThread(handler, user, password, std::move(host)), remote(std::move(remote)) {}

 protected:
  void Downloaded() override {
    if (lost) return;
    lost = true;
    fs::remove(remote);
    printtest::DropSshConnections();
  }

 private:
  const fs::path remote;
  bool lost = false;
};

class PrintJobsAtExitInDoubt : public PrintJobsAtExit {
 protected:
  SftpThread* MakeWorker(PrintHost host) override {
    return new RemovalAnswerLostWorker(&App(), account.Name(), Env("PRINT_TEST_PASSWORD"),
                                       std::move(host), account.FirstFolder() / "doubt.pdf");
  }
};

// The close comes while the worker waits to connect again, before it could
// ask the server about the file: the copy here is all that is left of it.
TEST_F(PrintJobsAtExitInDoubt, WhileARemovalIsInDoubt) {
  const size_t before = Printed("PrnA").size();
  const std::string document = printtest::Document(4000, 20);
  account.Drop(account.FirstFolder() / "doubt.pdf", document);
  ASSERT_TRUE(PumpUntil([&] { return Status() == kReconnectingStatus; }, 30)) << history.Text();
  Close();
  EXPECT_TRUE(PumpUntil([&] { return Printed("PrnA").count(document) == 1; }, 30));
  ExpectNotLost("doubt.pdf", document, before);
}

}  // namespace

int main(int argc, char** argv) {
  auto* app = new PrintingApp;
  return RunWxTests(argc, argv, app, [app] {
    ssh_init();
    const int status = RunInLauncherWindow(*app, "Printing test");
    ssh_finalize();
    return status;
  });
}
