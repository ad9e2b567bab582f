#pragma once

#include <wx/event.h>
#include <wx/string.h>
#include <wx/thread.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
// The thread is joinable, so it never frees itself behind the application's
// back: the handler of EVT_PRINTER_FINISHED finds it with FinishedWorker,
// waits for it (which returns at once) and deletes it.
class SftpThread : public wxThread {
 public:
  SftpThread(wxEvtHandler* handler, std::string user, std::string password,
             PrintHost printHost = PrintHost::Installation());

  // Asks the worker to stop; never waits. It stops between two files, and
  // also while it waits for a file to settle or downloads one.
  void RequestStop();
  bool TestDestroy() override;

  // The worker whose end an EVT_PRINTER_FINISHED event reports.
  static SftpThread* FinishedWorker(const wxThreadEvent& event);

 protected:
  ExitCode Entry() override;
  void OnExit() override;
  // The pause before each reading of a settling file's size: a file whose
  // size two readings agree on is taken to be written.
  virtual void PauseBeforeSizeReading();

 private:
  void PostEvent(wxEventType type, const wxString& text);
  void PostEvent(wxEventType type, const std::string& text);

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
  std::atomic<bool> stopRequested{false};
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
