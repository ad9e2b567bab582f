// The printing worker against a real sshd on loopback (password login,
// internal-sftp, the installation's known-hosts file). Run by
// sftp_thread_test.sh, which starts the server and makes the accounts.
#include "ssh/sftp_thread.h"

#include <gtest/gtest.h>
#include <libssh/libssh.h>
#include <wx/init.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <utility>

#include "event_recorder.h"
#include "loopback.h"
#include "port_block.h"
#include "print_account.h"

namespace fs = std::filesystem;
using printtest::CountLines;
using printtest::Env;
using printtest::EventRecorder;
using printtest::PortBlock;
using printtest::PrintAccount;
using printtest::ReadFile;

namespace {

class ToolkitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    ssh_init();
    toolkit = std::make_unique<wxInitializer>();
    ASSERT_TRUE(toolkit->IsOk());
  }
  void TearDown() override {
    toolkit.reset();
    ssh_finalize();
  }

 private:
  std::unique_ptr<wxInitializer> toolkit;
};

const auto* const kEnvironment = testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

size_t ConnectionEnds(const std::string& sshdLog) {
  return CountLines(sshdLog, "Disconnected from") + CountLines(sshdLog, "Connection closed by");
}

// A worker that appends the next of `pieces` to `file` before each reading
// of a settling file's size, and, when `endless`, starts over after the
// last: the file changes between any two readings until its last piece,
// however slowly the machine runs.
class GrowingFileWorker : public SftpThread {
 public:
  GrowingFileWorker(wxEvtHandler* handler, const std::string& user, const std::string& password,
                    PrintHost host, fs::path file, std::vector<std::string> pieces, bool endless)
      : SftpThread(handler, user, password, std::move(host)),
        file(std::move(file)),
        pieces(std::move(pieces)),
        endless(endless) {}

  std::atomic<size_t> readings{0};

 protected:
  void PauseBeforeSizeReading() override {
    // Once asked to stop, the file stays as it is: a worker that went on
    // would take it, and not grow it without end.
    if (TestDestroy()) return;
    if (endless || next < pieces.size()) {
      std::ofstream(file, std::ios::binary | std::ios::app) << pieces[next++ % pieces.size()];
    }
    ++readings;
  }

 private:
  const fs::path file;
  const std::vector<std::string> pieces;
  const bool endless;
  size_t next = 0;
};

// A worker that runs `beforeRemoval` once, when its first file is wholly
// here and before the worker asks the server to remove it.
class BeforeRemovalWorker : public SftpThread {
 public:
  BeforeRemovalWorker(wxEvtHandler* handler, const std::string& user, const std::string& password,
                      PrintHost host, Backoff backoff, std::function<void()> beforeRemoval)
      : SftpThread(handler, user, password, std::move(host), backoff),
        beforeRemoval(std::move(beforeRemoval)) {}

 protected:
  void Downloaded() override {
    if (beforeRemoval) std::exchange(beforeRemoval, nullptr)();
  }

 private:
  std::function<void()> beforeRemoval;
};

class SftpThreadTest : public testing::Test {
 protected:
  void SetUp() override {
    account.Clear();
    for (const auto& entry : fs::directory_iterator(tempDir)) fs::remove_all(entry);
  }

  void TearDown() override {
    if (worker && !recorder.finished) {
      worker->RequestStop();
      EXPECT_TRUE(recorder.PumpUntil([&] { return recorder.finished; }, 60));
    }
  }

  void Start(const std::string& password, const std::string& knownHosts, const std::string& user,
             const std::string& at = Env("PRINT_TEST_HOST")) {
    worker = new SftpThread(&recorder, user, password, PrintHost{at, knownHosts});
    ASSERT_EQ(worker->Run(), wxTHREAD_NO_ERROR);
  }
  void Start() { Start(password, knownHosts, account.Name()); }
  void Start(Backoff backoff) {
    worker =
        new SftpThread(&recorder, account.Name(), password, PrintHost{host, knownHosts}, backoff);
    ASSERT_EQ(worker->Run(), wxTHREAD_NO_ERROR);
  }
  void StartBeforeRemoval(Backoff backoff, std::function<void()> beforeRemoval) {
    worker =
        new BeforeRemovalWorker(&recorder, account.Name(), password, PrintHost{host, knownHosts},
                                backoff, std::move(beforeRemoval));
    ASSERT_EQ(worker->Run(), wxTHREAD_NO_ERROR);
  }
  void Stop() {
    worker->RequestStop();
    ASSERT_TRUE(recorder.PumpUntil([&] { return recorder.finished; }, 10));
    recorder.finished = false;
    worker = nullptr;
  }
  // `file`, empty on the server, grows by `pieces` as the worker reads it.
  GrowingFileWorker* StartGrowing(const fs::path& file, std::vector<std::string> pieces,
                                  bool endless) {
    account.Drop(file, "");
    auto* growing =
        new GrowingFileWorker(&recorder, account.Name(), password, PrintHost{host, knownHosts},
                              file, std::move(pieces), endless);
    worker = growing;
    EXPECT_EQ(worker->Run(), wxTHREAD_NO_ERROR);
    return growing;
  }

  bool WaitForJobs(size_t count, double seconds = 30) {
    return recorder.PumpUntil([&] { return recorder.Count(EVT_PRINTER_JOB) >= count; }, seconds);
  }

  bool WaitForConnected() {
    return recorder.PumpUntil([&] { return recorder.Count(EVT_PRINTER_CONNECTED) == 1; }, 30);
  }

  bool TempDirIsEmpty() const { return fs::is_empty(tempDir); }

  std::vector<std::pair<wxEventType, std::string>> Seen() const {
    std::vector<std::pair<wxEventType, std::string>> seen;
    for (const auto& r : recorder.reports) seen.emplace_back(r.type, r.text);
    return seen;
  }

  uint16_t Port() const {
    return static_cast<uint16_t>(std::stoi(host.substr(host.rfind(':') + 1)));
  }

  PrintAccount account{SanitiseUserName(Env("PRINT_TEST_ID"))};
  const std::string password = Env("PRINT_TEST_PASSWORD");
  const std::string host = Env("PRINT_TEST_HOST");
  const std::string knownHosts = Env("SSHD_KNOWN_HOSTS");
  const fs::path tempDir = Env("TMPDIR");
  EventRecorder recorder;
  SftpThread* worker = nullptr;
};

TEST_F(SftpThreadTest, SlowlyWrittenFileIsTakenWholeOnceAndRemoved) {
  account.MakeFolder(account.FirstFolder());
  const std::string document = printtest::Document(48000, 1);
  const fs::path remote = account.FirstFolder() / "slow.pdf";
  std::vector<std::string> pieces;
  for (size_t at = 0; at < document.size(); at += 4000) pieces.push_back(document.substr(at, 4000));
  StartGrowing(remote, pieces, false);
  ASSERT_TRUE(WaitForJobs(1));

  const std::string local = recorder.Jobs().at(0);
  EXPECT_EQ(fs::path(local).parent_path(), tempDir);
  EXPECT_TRUE(ReadFile(local) == document) << "the download is not the finished file";
  EXPECT_FALSE(fs::exists(remote));
  recorder.PumpFor(1.5);
  EXPECT_EQ(recorder.Count(EVT_PRINTER_JOB), 1u);

  worker->RequestStop();
  ASSERT_TRUE(recorder.PumpUntil([&] { return recorder.finished; }, 10));
  const std::vector<std::pair<wxEventType, std::string>> expected = {
      {EVT_PRINTER_CONNECTED, "SFTP connected"},
      {EVT_PRINTER_STATUS, "Waiting for file"},
      {EVT_PRINTER_STATUS, "Downloading"},
      {EVT_PRINTER_JOB, local},
      {EVT_PRINTER_FINISHED, "SFTP thread finished"}};
  EXPECT_EQ(Seen(), expected);
}

TEST_F(SftpThreadTest, SecondFolderServesWhileFirstIsMissing) {
  account.MakeFolder(account.SecondFolder());
  const std::string first = printtest::Document(5000, 2);
  account.Drop(account.SecondFolder() / "a.pdf", first);
  Start();
  ASSERT_TRUE(WaitForJobs(1));
  EXPECT_TRUE(ReadFile(recorder.Jobs().at(0)) == first);
  EXPECT_FALSE(fs::exists(account.SecondFolder() / "a.pdf"));

  // The first folder is looked for again at every pass.
  account.MakeFolder(account.FirstFolder());
  const std::string second = printtest::Document(7000, 3);
  account.Drop(account.FirstFolder() / "b.pdf", second);
  ASSERT_TRUE(WaitForJobs(2));
  EXPECT_TRUE(ReadFile(recorder.Jobs().at(1)) == second);
  EXPECT_FALSE(fs::exists(account.FirstFolder() / "b.pdf"));
}

// The printing host's name may resolve first to an address where nothing
// listens (localhost as ::1, the server on 127.0.0.1 only): the next serves.
TEST_F(SftpThreadTest, ReachesTheHostAtTheNextAddressOfItsName) {
  if (!loopback::LocalhostIsV6FirstHere()) GTEST_SKIP() << "localhost is not ::1 first here";
  ASSERT_TRUE(loopback::LocalhostResolvesToV6First());
  account.MakeFolder(account.FirstFolder());
  const std::string document = printtest::Document(3000, 11);
  account.Drop(account.FirstFolder() / "named.pdf", document);
  Start(password, knownHosts, account.Name(), "localhost" + host.substr(host.rfind(':')));
  ASSERT_TRUE(WaitForJobs(1));
  EXPECT_TRUE(ReadFile(recorder.Jobs().at(0)) == document);
}

TEST_F(SftpThreadTest, WrongPasswordGivesExactlyTwoEvents) {
  Start("not-" + password, knownHosts, account.Name());
  ASSERT_TRUE(recorder.PumpUntil([&] { return recorder.finished; }, 30));
  ASSERT_EQ(recorder.reports.size(), 2u);
  EXPECT_EQ(recorder.reports[0].type, EVT_PRINTER_FAILED);
  EXPECT_EQ(recorder.reports[0].text, "SFTP authentication failed");
  EXPECT_EQ(recorder.reports[1].type, EVT_PRINTER_FINISHED);
  EXPECT_EQ(recorder.reports[1].text, "SFTP thread finished");
  // The server's log does show a password when one is sent.
  EXPECT_TRUE(recorder.PumpUntil(
      [&] { return CountLines(Env("SSHD_LOG"), "Failed password for " + account.Name()) > 0; },
      10));
}

// A server whose key the installation does not list never learns who signs in.
class UntrustedHostTest : public SftpThreadTest, public testing::WithParamInterface<const char*> {};

TEST_P(UntrustedHostTest, RefusedBeforeAnyPassword) {
  const std::string keyAccount = Env("PRINT_TEST_KEY_ACCOUNT");
  const fs::path file = tempDir.parent_path() / (std::string(GetParam()) + ".known_hosts");
  const std::string sshdLog = Env("SSHD_LOG");
  const size_t endsBefore = ConnectionEnds(sshdLog);
  Start(Env("PRINT_TEST_KEY_PASSWORD"), file.string(), keyAccount);
  ASSERT_TRUE(recorder.PumpUntil([&] { return recorder.finished; }, 40));
  ASSERT_EQ(recorder.reports.size(), 2u);
  EXPECT_EQ(recorder.reports[0].type, EVT_PRINTER_FAILED);
  EXPECT_EQ(recorder.reports[0].text, "PRINTER connection failed");
  EXPECT_EQ(recorder.reports[1].type, EVT_PRINTER_FINISHED);

  // Once sshd has logged the end of that connection, it has seen no sign-in.
  ASSERT_TRUE(recorder.PumpUntil([&] { return ConnectionEnds(sshdLog) > endsBefore; }, 10));
  EXPECT_EQ(CountLines(sshdLog, keyAccount), 0u);
}

INSTANTIATE_TEST_SUITE_P(KnownHostsFiles, UntrustedHostTest, testing::Values("empty", "foreign"));

// A stop request is seen while a file settles: the worker ends within a
// size reading, and the files stay on the server for the next connection.
TEST_F(SftpThreadTest, StopRequestEndsTheWaitForAFileAndThePass) {
  account.MakeFolder(account.FirstFolder());
  account.Drop(account.FirstFolder() / "one.pdf", printtest::Document(3000, 4));
  account.Drop(account.FirstFolder() / "two.pdf", printtest::Document(3000, 5));
  Start();
  ASSERT_TRUE(recorder.PumpUntil(
      [&] { return recorder.Count(EVT_PRINTER_STATUS, "Waiting for file") == 1; }, 30));
  worker->RequestStop();
  ASSERT_TRUE(recorder.PumpUntil([&] { return recorder.finished; }, 5));
  EXPECT_EQ(recorder.Count(EVT_PRINTER_JOB), 0u);
  EXPECT_EQ(recorder.reports.back().type, EVT_PRINTER_FINISHED);
  EXPECT_TRUE(fs::exists(account.FirstFolder() / "one.pdf"));
  EXPECT_TRUE(fs::exists(account.FirstFolder() / "two.pdf"));
  EXPECT_TRUE(TempDirIsEmpty());
}

// A host that takes the connection and never answers holds the worker only
// until it is asked to stop, and a stop is no failure to tell of.
TEST_F(SftpThreadTest, StopRequestEndsTheWaitForASilentHost) {
  const loopback::Listener silent;
  Start(password, knownHosts, account.Name(), "127.0.0.1:" + std::to_string(silent.port));
  const int taken = silent.Accept(10000);
  ASSERT_GE(taken, 0);
  worker->RequestStop();
  EXPECT_TRUE(recorder.PumpUntil([&] { return recorder.finished; }, 5));
  ASSERT_EQ(recorder.reports.size(), 1u);
  EXPECT_EQ(recorder.reports[0].type, EVT_PRINTER_FINISHED);
  close(taken);
}

// A connection that the server's side ends, as a restart of the server or a
// broken network would, is told once as a failure to connect, however often
// it is lost, and made again after a pause; printing goes on.
TEST_F(SftpThreadTest, LostConnectionIsToldOnceAndMadeAgain) {
  account.MakeFolder(account.FirstFolder());
  Start();
  ASSERT_TRUE(WaitForConnected());
  for (size_t lost = 1; lost <= 2; ++lost) {
    ASSERT_GT(printtest::DropSshConnections(), 0u);
    ASSERT_TRUE(
        recorder.PumpUntil([&] { return recorder.Count(EVT_PRINTER_CONNECTED) == lost + 1; }, 60))
        << "not connected again after loss " << lost;
    EXPECT_EQ(recorder.Count(EVT_PRINTER_STATUS, kReconnectingStatus), lost);
  }
  const std::vector<std::pair<wxEventType, std::string>> expected = {
      {EVT_PRINTER_CONNECTED, "SFTP connected"}, {EVT_PRINTER_FAILED, "PRINTER connection failed"},
      {EVT_PRINTER_STATUS, kReconnectingStatus}, {EVT_PRINTER_CONNECTED, "SFTP connected"},
      {EVT_PRINTER_STATUS, kReconnectingStatus}, {EVT_PRINTER_CONNECTED, "SFTP connected"}};
  EXPECT_EQ(Seen(), expected);

  const std::string document = printtest::Document(6000, 10);
  account.Drop(account.FirstFolder() / "after.pdf", document);
  ASSERT_TRUE(WaitForJobs(1));
  EXPECT_TRUE(ReadFile(recorder.Jobs().at(0)) == document);
  EXPECT_FALSE(fs::exists(account.FirstFolder() / "after.pdf"));
}

// A host that is down when the worker starts is told of once, like a lost
// connection, and tried again until it is back; then printing starts.
TEST_F(SftpThreadTest, HostDownAtTheStartIsToldOnceAndTriedUntilItIsBack) {
  if (!printtest::OwnNetwork()) GTEST_SKIP() << "needs a network namespace of its own";
  account.MakeFolder(account.FirstFolder());
  PortBlock down(Port(), PortBlock::Kind::kRefuse);
  Start(Backoff{std::chrono::seconds(1), std::chrono::seconds(1)});
  ASSERT_TRUE(recorder.PumpUntil([&] { return down.PacketsToThePort() >= 3; }, 60))
      << "not tried three times";
  down.Lift();
  ASSERT_TRUE(WaitForConnected());
  const std::vector<std::pair<wxEventType, std::string>> expected = {
      {EVT_PRINTER_FAILED, "PRINTER connection failed"},
      {EVT_PRINTER_STATUS, kReconnectingStatus},
      {EVT_PRINTER_CONNECTED, "SFTP connected"}};
  EXPECT_EQ(Seen(), expected);

  const std::string document = printtest::Document(5000, 12);
  account.Drop(account.FirstFolder() / "later.pdf", document);
  ASSERT_TRUE(WaitForJobs(1));
  EXPECT_TRUE(ReadFile(recorder.Jobs().at(0)) == document);
}

// A link that dies with the connection still open here (the port dropped
// both ways) is told of within a few times the 30 s time-out, not when the
// system gives up on the connection, and printing resumes once it is back.
TEST_F(SftpThreadTest, DeadLinkIsToldAndPrintingResumesOnceItIsBack) {
  if (!printtest::OwnNetwork()) GTEST_SKIP() << "needs a network namespace of its own";
  account.MakeFolder(account.FirstFolder());
  Start(Backoff{std::chrono::seconds(1), std::chrono::seconds(1)});
  ASSERT_TRUE(WaitForConnected());
  {
    PortBlock dead(Port(), PortBlock::Kind::kDrop);
    ASSERT_TRUE(recorder.PumpUntil(
        [&] { return recorder.Count(EVT_PRINTER_STATUS, kReconnectingStatus) == 1; }, 120));
    EXPECT_EQ(recorder.Count(EVT_PRINTER_FAILED, "PRINTER connection failed"), 1u);
  }
  const std::string document = printtest::Document(5000, 13);
  account.Drop(account.FirstFolder() / "resumed.pdf", document);
  ASSERT_TRUE(WaitForJobs(1, 120));
  EXPECT_TRUE(ReadFile(recorder.Jobs().at(0)) == document);
  EXPECT_EQ(recorder.Count(EVT_PRINTER_CONNECTED), 2u);
}

// When the answer to a file's removal is lost with the connection, the
// server may have removed the file or not. The copy here stays until the
// server is asked, once connected again or by the next sign-in of the
// account: the document is printed once either way.
struct RemovalInDoubt {
  const char* name;
  bool removedThere;  // before the connection went
  bool newSignIn;     // the worker is stopped, and another one signs in
};

class RemovalInDoubtTest : public SftpThreadTest,
                           public testing::WithParamInterface<RemovalInDoubt> {};

TEST_P(RemovalInDoubtTest, DocumentIsPrintedOnce) {
  account.MakeFolder(account.FirstFolder());
  const fs::path remote = account.FirstFolder() / "doubt.pdf";
  const std::string document = printtest::Document(6000, 14);
  account.Drop(remote, document);
  const auto pause = GetParam().newSignIn ? std::chrono::seconds(3600) : std::chrono::seconds(1);
  StartBeforeRemoval(Backoff{pause, pause}, [&, removed = GetParam().removedThere] {
    if (removed) fs::remove(remote);
    printtest::DropSshConnections();
  });
  ASSERT_TRUE(recorder.PumpUntil(
      [&] { return recorder.Count(EVT_PRINTER_STATUS, kReconnectingStatus) == 1; }, 30));
  EXPECT_EQ(recorder.Count(EVT_PRINTER_JOB), 0u);
  if (GetParam().newSignIn) {
    Stop();
    Start();
  }
  ASSERT_TRUE(WaitForJobs(1));
  EXPECT_TRUE(ReadFile(recorder.Jobs().at(0)) == document);
  EXPECT_FALSE(fs::exists(remote));

  // A second print of the first would come before the next document's.
  const std::string next = printtest::Document(3000, 15);
  account.Drop(account.FirstFolder() / "next.pdf", next);
  ASSERT_TRUE(WaitForJobs(2));
  EXPECT_TRUE(ReadFile(recorder.Jobs().at(1)) == next);
  const std::vector<fs::path> left{fs::directory_iterator(tempDir), fs::directory_iterator()};
  EXPECT_EQ(std::set<fs::path>(left.begin(), left.end()),
            (std::set<fs::path>{recorder.Jobs().at(0), recorder.Jobs().at(1)}));
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovalInDoubtTest,
                         testing::Values(RemovalInDoubt{"RemovedThenNewSignIn", true, true},
                                         RemovalInDoubt{"KeptThenNewSignIn", false, true},
                                         RemovalInDoubt{"RemovedThenConnectedAgain", true, false},
                                         RemovalInDoubt{"KeptThenConnectedAgain", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A document that goes from the server before the worker removes it there
// (withdrawn by the desktop, or taken by another launcher of the user) is
// not printed, and its status ends.
TEST_F(SftpThreadTest, WithdrawnDocumentEndsItsStatus) {
  account.MakeFolder(account.FirstFolder());
  const fs::path remote = account.FirstFolder() / "withdrawn.pdf";
  account.Drop(remote, printtest::Document(4000, 16));
  StartBeforeRemoval(Backoff{}, [&] { fs::remove(remote); });
  ASSERT_TRUE(recorder.PumpUntil(
      [&] { return recorder.Count(EVT_PRINTER_STATUS, kConnectedStatus) == 1; }, 30));
  const std::vector<std::pair<wxEventType, std::string>> expected = {
      {EVT_PRINTER_CONNECTED, "SFTP connected"},
      {EVT_PRINTER_STATUS, "Waiting for file"},
      {EVT_PRINTER_STATUS, "Downloading"},
      {EVT_PRINTER_STATUS, kConnectedStatus}};
  EXPECT_EQ(Seen(), expected);
  EXPECT_TRUE(TempDirIsEmpty());
}

// The pause before connecting again ends at a stop request, so that the
// exit's bound holds however long the pause.
TEST_F(SftpThreadTest, StopRequestEndsThePauseBeforeConnectingAgain) {
  Start(Backoff{std::chrono::hours(1), std::chrono::hours(1)});
  ASSERT_TRUE(WaitForConnected());
  ASSERT_GT(printtest::DropSshConnections(), 0u);
  ASSERT_TRUE(recorder.PumpUntil(
      [&] { return recorder.Count(EVT_PRINTER_STATUS, kReconnectingStatus) == 1; }, 30));
  worker->RequestStop();
  EXPECT_TRUE(recorder.PumpUntil([&] { return recorder.finished; }, 5));
  EXPECT_EQ(recorder.Count(EVT_PRINTER_CONNECTED), 1u);
}

// A file that never stops growing would hold the worker, and the end of the
// desktop with it, for as long as its writer likes.
TEST_F(SftpThreadTest, StopRequestEndsTheWaitForAFileThatKeepsGrowing) {
  account.MakeFolder(account.FirstFolder());
  GrowingFileWorker* growing =
      StartGrowing(account.FirstFolder() / "endless.pdf", {printtest::Document(1000, 8)}, true);
  // Three readings, none like the one before.
  ASSERT_TRUE(recorder.PumpUntil([&] { return growing->readings >= 3; }, 30));
  worker->RequestStop();
  EXPECT_TRUE(recorder.PumpUntil([&] { return recorder.finished; }, 5));
  EXPECT_EQ(recorder.Count(EVT_PRINTER_STATUS, "Downloading"), 0u);
  EXPECT_TRUE(TempDirIsEmpty());
}

// Only regular files are printed: a link (to a device, here) is left alone,
// and a file beyond the largest print job is reported once, left on the
// server and not looked at again while it stays there.
TEST_F(SftpThreadTest, PrintsOnlyRegularFilesUpToTheLargestPrintJob) {
  account.MakeFolder(account.FirstFolder());
  const fs::path link = account.FirstFolder() / "zero.pdf";
  fs::create_symlink("/dev/zero", link);
  ASSERT_EQ(lchown(link.c_str(), getpwnam(account.Name().c_str())->pw_uid, -1), 0);
  const fs::path huge = account.FirstFolder() / "huge.pdf";
  account.Drop(huge, "");
  fs::resize_file(huge, kLargestPrintJob + 1);  // sparse: no room needed
  const std::string document = printtest::Document(4000, 9);
  account.Drop(account.FirstFolder() / "fine.pdf", document);
  Start();
  ASSERT_TRUE(WaitForJobs(1));
  EXPECT_TRUE(ReadFile(recorder.Jobs().at(0)) == document);
  recorder.PumpFor(2);  // many passes
  const std::string refusal = "The document huge.pdf is larger than 512 MiB and is not printed";
  EXPECT_EQ(recorder.Count(EVT_PRINTER_FAILED, refusal), 1u);
  EXPECT_EQ(recorder.Count(EVT_PRINTER_FAILED), 1u);
  EXPECT_EQ(recorder.Count(EVT_PRINTER_STATUS, "Waiting for file"), 2u);
  EXPECT_EQ(recorder.Count(EVT_PRINTER_STATUS, "Downloading"), 1u);
  EXPECT_EQ(fs::file_size(huge), static_cast<uintmax_t>(kLargestPrintJob + 1));
  EXPECT_TRUE(fs::is_symlink(link));
  const std::vector<fs::path> left{fs::directory_iterator(tempDir), fs::directory_iterator()};
  EXPECT_EQ(left, std::vector<fs::path>{recorder.Jobs().at(0)});
}

// A file that stays on the server would come back on every pass: it is
// handed over only once its removal there has worked.
TEST_F(SftpThreadTest, FileThatCannotBeRemovedIsNotHandedOver) {
  account.MakeFolder(account.FirstFolder(), false);
  const std::string document = printtest::Document(4000, 6);
  account.Drop(account.FirstFolder() / "kept.pdf", document);
  Start();
  // By the third look the copies of the first two have been thrown away.
  ASSERT_TRUE(recorder.PumpUntil(
      [&] { return recorder.Count(EVT_PRINTER_STATUS, "Waiting for file") >= 3; }, 30));
  EXPECT_EQ(recorder.Count(EVT_PRINTER_STATUS, "Downloading"), 2u);
  EXPECT_EQ(recorder.Count(EVT_PRINTER_STATUS, kConnectedStatus), 2u);
  EXPECT_EQ(recorder.Count(EVT_PRINTER_JOB), 0u);
  EXPECT_TRUE(TempDirIsEmpty());
  EXPECT_TRUE(fs::exists(account.FirstFolder() / "kept.pdf"));

  account.Own(account.FirstFolder());
  ASSERT_TRUE(WaitForJobs(1));
  EXPECT_TRUE(ReadFile(recorder.Jobs().at(0)) == document);
  recorder.PumpFor(1.5);
  EXPECT_EQ(recorder.Count(EVT_PRINTER_JOB), 1u);
  const std::vector<fs::path> left{fs::directory_iterator(tempDir), fs::directory_iterator()};
  EXPECT_EQ(left, std::vector<fs::path>{recorder.Jobs().at(0)});
}

// A worker that notes when it reads a settling file's size.
class ClockedWorker : public SftpThread {
 public:
  using SftpThread::SftpThread;

  std::vector<std::chrono::steady_clock::time_point> Readings() {
    const std::lock_guard lock(mutex);
    return readings;
  }

 protected:
  void PauseBeforeSizeReading() override {
    SftpThread::PauseBeforeSizeReading();
    const std::lock_guard lock(mutex);
    readings.push_back(std::chrono::steady_clock::now());
  }

 private:
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> readings;
};

// When the local copy cannot be made whole, nothing is handed over, nothing
// is left here, the status says why, and the file waits on the server: it
// is tried again after a pause, not at the next pass, and printed once the
// folder can take it.
struct LocalTrouble {
  const char* name;
  const char* tempDirVariable;  // a small file system of the test script's
  size_t size;
  const char* reason;  // what the system says
  const char* remedy;  // mount options that give the room
};

class LocalCopyFailsTest : public SftpThreadTest,
                           public testing::WithParamInterface<LocalTrouble> {};

TEST_P(LocalCopyFailsTest, RemoteFileStaysTheStatusSaysWhyAndItPrintsOnceThereIsRoom) {
  const char* folder = std::getenv(GetParam().tempDirVariable);
  if (!folder) GTEST_SKIP() << GetParam().tempDirVariable << " is not set";
  const fs::path badTemp = folder;
  account.MakeFolder(account.FirstFolder());
  const fs::path remote = account.FirstFolder() / "big.pdf";
  const std::string document = printtest::Document(GetParam().size, 7);
  account.Drop(remote, document);
  setenv("TMPDIR", badTemp.c_str(), 1);
  auto* clocked =
      new ClockedWorker(&recorder, account.Name(), password, PrintHost{host, knownHosts});
  worker = clocked;
  setenv("TMPDIR", tempDir.c_str(), 1);
  ASSERT_EQ(worker->Run(), wxTHREAD_NO_ERROR);

  const std::string paused = "Printing paused: cannot store the document in " + badTemp.string() +
                             " (" + GetParam().reason + ")";
  // Two readings for the first try, then the pause, then the second try.
  ASSERT_TRUE(recorder.PumpUntil([&] { return clocked->Readings().size() >= 3; }, 30));
  EXPECT_EQ(recorder.Count(EVT_PRINTER_STATUS, paused), 1u) << recorder.reports.back().text;
  EXPECT_EQ(recorder.Count(EVT_PRINTER_JOB), 0u);
  EXPECT_EQ(ReadFile(remote).size(), GetParam().size);
  EXPECT_TRUE(fs::is_empty(badTemp));
  const auto readings = clocked->Readings();
  EXPECT_GE(readings[2] - readings[1], Backoff{}.first);

  const std::string remount = "mount -o remount," + std::string(GetParam().remedy) + " " + folder;
  ASSERT_EQ(std::system(remount.c_str()), 0) << remount;
  ASSERT_TRUE(WaitForJobs(1, 60));
  EXPECT_TRUE(ReadFile(recorder.Jobs().at(0)) == document);
  EXPECT_FALSE(fs::exists(remote));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalCopyFailsTest,
    testing::Values(LocalTrouble{"NoFileCanBeMade", "PRINT_TEST_NO_INODE_TMP", 2000,
                                 "No space left on device", "nr_inodes=16"},
                    LocalTrouble{"FileDoesNotFit", "PRINT_TEST_FULL_TMP", 200000,
                                 "No space left on device", "size=1m"},
                    LocalTrouble{"FolderIsReadOnly", "PRINT_TEST_READ_ONLY_TMP", 2000,
                                 "Read-only file system", "rw"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
