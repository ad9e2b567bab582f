#pragma once

#include <wx/event.h>
#include <wx/string.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "service/worker.h"
#include "ssh/interruptible_socket.h"
#include "ssh/libssh_session.h"
#include "ssh/removal_doubts.h"

// The SFTP account name for a user ID: ASCII letters, digits and "-" stay,
// "@" becomes "_at_", "." becomes "_dot_" and every other byte "_".
std::string SanitiseUserName(const std::string& user);

// Where the worker signs in: the printing host ("name" or "name:port") and
// the known-hosts file that must list its key.
struct PrintHost {
  std::string host;
  std::string knownHostsFile;

  // The installation's printing host and known-hosts file; main thread only.
  static PrintHost Installation();
};

// How long the worker waits before it tries again what failed for a while:
// connecting after its connection was lost, storing a document here. Each
// wait doubles the one before, from `first` up to `longest`.
struct Backoff {
  std::chrono::seconds first{2};
  std::chrono::seconds longest{60};

  std::chrono::seconds After(std::chrono::seconds previous) const {
    return std::min(previous * 2, longest);
  }
};

// The printer status while the worker connects again after its connection
// was lost.
inline constexpr char kReconnectingStatus[] = "Reconnecting...";
// The printer status while the worker is signed in and no document is on
// its way.
inline constexpr char kConnectedStatus[] = "Connected";

// The printing worker: signs in at the printing host with the user's
// password, watches the print folder and hands every finished file over as
// EVT_PRINTER_JOB. It reports only through events queued to its handler;
// EVT_PRINTER_FINISHED is always the last one.
//
// A connection that cannot be made at first or is lost later is told once,
// as a failure to connect, and then made again, with `backoff` between the
// tries and kReconnectingStatus meanwhile, until the worker is asked to
// stop. A refused password or an unknown host key ends the worker. A
// document that cannot be stored here stays on the server and is tried
// again after a back-off of its own; the status says why. A document whose
// removal from the server is in doubt, its answer lost with the connection,
// is kept here until the server has been asked again whether it still has
// it (by this worker once connected again, or by the next of the account).
//
// The handler of EVT_PRINTER_FINISHED finds the ended worker with
// FinishedWorker and joins it, which returns at once.
class SftpThread : public Worker {
 public:
  SftpThread(wxEvtHandler* handler, std::string user, std::string password,
             PrintHost printHost = PrintHost::Installation(), Backoff backoff = {});

  // Never waits. It stops between two files, while it waits for a file to
  // settle or downloads one, while it waits for the printing host (its
  // connection is shut down) and while it waits to connect again. A file downloaded but not yet
  // removed from the server stays there.
  void RequestStop() override;

  // The worker whose end an EVT_PRINTER_FINISHED event reports.
  static SftpThread* FinishedWorker(const wxThreadEvent& event);

  // The downloaded files whose EVT_PRINTER_JOB was dropped because its
  // handler no longer took reports, and those whose removal from the server
  // is in doubt at the exit: the joiner's to print. Read only once the
  // worker has been joined.
  const std::vector<wxString>& Unprinted() const { return unprinted; }

 protected:
  ExitCode Entry() override;
  void OnExit() override;
  // The pause before each reading of a settling file's size: a file whose
  // size two readings agree on is taken to be written.
  virtual void PauseBeforeSizeReading();
  // Called once a file is wholly here, before it is removed from the server.
  virtual void Downloaded() {}

 private:
  // A signed-in SFTP session, its socket published for stop requests; the
  // socket is withdrawn before the session closes it.
  struct Link {
    std::shared_ptr<LibSshSftp> sftp;
    std::unique_ptr<PublishedSocket> published;
  };
  enum class SignIn { kDone, kUnreachable, kUntrusted, kRefused, kNoSftp, kNoSession };
  // How the watching of a signed-in session ended.
  enum class WatchEnd { kStopped, kLost, kEnded };
  // One download: the local copy's path, or empty with nothing left behind;
  // whether the file grew past kLargestPrintJob meanwhile, and why the copy
  // could not be stored here, when that was the cause.
  struct Download {
    wxString path;
    bool tooLarge = false;
    std::string unstorable;
  };
  // When a document that could not be stored here is tried again.
  struct StorageRetry {
    std::chrono::steady_clock::time_point at;
    std::chrono::seconds pause;
  };

  // Entry's work, between taking and leaving the doubts of the account.
  void Serve();
  std::string Account() const { return user + "@" + printHost.host; }
  void LeaveDoubts();
  void PostEvent(wxEventType type, const std::string& text);
  void Fail(const char* text);
  static const char* FailureText(SignIn step);
  SignIn Open(Link& link);
  // Connects to the printing host, looking at stop requests meanwhile.
  bool Connect(LibSshSession& session);
  static bool TriedAgain(SignIn result);
  // Signs in again after a failed or lost connection, waiting the back-off
  // before each try; false when the worker is to end.
  bool Reconnect(Link& link);
  // Waits `pause` unless a stop request comes first; false then.
  bool PauseUnlessStopped(std::chrono::seconds pause);

  WatchEnd Watch(LibSshSftp& sftp);
  // One listing of the print folder; false when it failed.
  bool RunPass(LibSshSftp& sftp);
  void TakeFile(LibSshSftp& sftp, const std::string& path);
  // Ends the status of a document that went nowhere, unless the worker stops
  // or the connection has gone, which tell their own.
  void EndStatus(LibSshSftp& sftp);
  void HandOver(const wxString& local);
  // Asks the server about each document whose removal is in doubt.
  void SettleDoubts(LibSshSftp& sftp);
  // The file's settled size; none when it is no regular file, its size
  // cannot be read or the worker is to stop.
  std::optional<int64_t> WaitForStableSize(sftp_file file);
  Download Fetch(sftp_file file);
  // Reports a file beyond kLargestPrintJob once and leaves it on the server.
  void Refuse(const std::string& path);
  // Tells why the document at `path` cannot be stored, and when it is
  // tried again.
  void PauseStorage(const std::string& path, const std::string& reason);
  bool StorageWaits(const std::string& path) const;

  wxEvtHandler* const handler;
  const std::string user;
  const std::string password;
  const PrintHost printHost;
  const Backoff backoff;
  const wxString tempDir;
  std::vector<char> buffer;
  InterruptibleSocket connection;
  std::vector<wxString> unprinted;
  std::vector<RemovalDoubt> doubts;
  // Files refused as too large, skipped while they stay in the folder.
  std::set<std::string> refused;
  // Documents that could not be stored here, until they are tried again.
  std::map<std::string, StorageRetry> storageRetries;
  // Ends a back-off's pause at a stop request.
  std::mutex pauseMutex;
  std::condition_variable pauseEnd;
};

// The largest file that the worker prints: generous for a print job, and a
// bound on what a server can make it write here.
inline constexpr int64_t kLargestPrintJob = int64_t{512} << 20;

// A new worker for the user ID (sanitised here) and password, not yet
// running; the caller runs it.
SftpThread* CreatePrinterThread(wxEvtHandler* handler, const std::string& user,
                                const std::string& password);
