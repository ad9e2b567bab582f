#pragma once

#include <wx/event.h>
#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "service/worker.h"
#include "ssh/interruptible_socket.h"
#include "ssh/libssh_session.h"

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

// The printing worker: signs in at the printing host with the user's
// password, watches the print folder and hands every finished file over as
// EVT_PRINTER_JOB. It reports only through events queued to its handler;
// EVT_PRINTER_FINISHED is always the last one.
//
// The handler of EVT_PRINTER_FINISHED finds the ended worker with
// FinishedWorker and joins it, which returns at once.
class SftpThread : public Worker {
 public:
  SftpThread(wxEvtHandler* handler, std::string user, std::string password,
             PrintHost printHost = PrintHost::Installation());

  // Never waits. It stops between two files, while it waits for a file to
  // settle or downloads one, and also while it waits for the printing host:
  // its connection is shut down. A file downloaded but not yet removed from
  // the server stays there.
  void RequestStop() override;

  // The worker whose end an EVT_PRINTER_FINISHED event reports.
  static SftpThread* FinishedWorker(const wxThreadEvent& event);

  // The downloaded files whose EVT_PRINTER_JOB was dropped because its
  // handler no longer took reports: gone from the server, so they are the
  // joiner's to print. Read only once the worker has been joined.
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
  void PostEvent(wxEventType type, const std::string& text);
  void Fail(const char* text);
  // Connects to the printing host, looking at stop requests meanwhile.
  bool Connect(LibSshSession& session);

  // One listing of the print folder; false when the worker must end.
  bool RunPass(LibSshSftp& sftp);
  void TakeFile(LibSshSftp& sftp, const std::string& path);
  // The file's settled size; none when it is no regular file, its size
  // cannot be read or the worker is to stop.
  std::optional<int64_t> WaitForStableSize(sftp_file file);
  // The downloaded temporary file's path, or empty with nothing left behind.
  // `tooLarge` tells a file that grew past kLargestPrintJob meanwhile.
  wxString Download(sftp_file file, bool& tooLarge);
  // Reports a file beyond kLargestPrintJob once and leaves it on the server.
  void Refuse(const std::string& path);

  wxEvtHandler* const handler;
  const std::string user;
  const std::string password;
  const PrintHost printHost;
  const wxString tempDir;
  std::vector<char> buffer;
  InterruptibleSocket connection;
  std::vector<wxString> unprinted;
  // Files refused as too large, skipped while they stay in the folder.
  std::set<std::string> refused;
};

// The largest file that the worker prints: generous for a print job, and a
// bound on what a server can make it write here.
inline constexpr int64_t kLargestPrintJob = int64_t{512} << 20;

// A new worker for the user ID (sanitised here) and password, not yet
// running; the caller runs it.
SftpThread* CreatePrinterThread(wxEvtHandler* handler, const std::string& user,
                                const std::string& password);
