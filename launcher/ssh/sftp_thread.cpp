#include "ssh/sftp_thread.h"

#include <fcntl.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <cstdint>
#include <memory>

#include "events/events.h"
#include "platform/resources.h"
#include "ssh/ssh_target.h"

namespace {

const std::string kPrintFolder = ".vaskprinting/";
constexpr long kTimeoutSeconds = 30;
constexpr unsigned long kPassPauseMs = 100;
constexpr unsigned long kSizeReadingPauseMs = 500;
constexpr size_t kChunkSize = 16384;

struct RemoteFileCloser {
  void operator()(sftp_file file) const { sftp_close(file); }
};
using RemoteFile = std::unique_ptr<sftp_file_struct, RemoteFileCloser>;

}  // namespace

std::string SanitiseUserName(const std::string& user) {
  std::string account;
  for (unsigned char byte : user) {
    bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                 (byte >= '0' && byte <= '9') || byte == '-';
    if (plain)
      account += static_cast<char>(byte);
    else if (byte == '@')
      account += "_at_";
    else if (byte == '.')
      account += "_dot_";
    else
      account += '_';
  }
  return account;
}

PrintHost PrintHost::Installation() { return {PELLUCARD_PRINT_HOST, KnownHostsPath()}; }

SftpThread::SftpThread(wxEvtHandler* handler, std::string user, std::string password,
                       PrintHost printHost)
    : wxThread(wxTHREAD_JOINABLE),
      handler(handler),
      user(std::move(user)),
      password(std::move(password)),
      printHost(std::move(printHost)),
      tempDir(wxStandardPaths::Get().GetTempDir()),
      buffer(kChunkSize) {}

void SftpThread::RequestStop() { stopRequested = true; }

bool SftpThread::TestDestroy() { return stopRequested || wxThread::TestDestroy(); }

SftpThread* SftpThread::FinishedWorker(const wxThreadEvent& event) {
  static_assert(sizeof(long) >= sizeof(SftpThread*));
  return reinterpret_cast<SftpThread*>(event.GetExtraLong());
}

wxThread::ExitCode SftpThread::Entry() {
  // The worker reports through its events only; no toolkit log boxes.
  wxLogNull quiet;
  auto session = std::make_shared<LibSshSession>();
  if (!session->IsValid()) return nullptr;
  if (!SetSessionTarget(session->handle, printHost.host, user, kTimeoutSeconds,
                        printHost.knownHostsFile) ||
      ssh_connect(session->handle) != SSH_OK || !ServerKeyIsKnown(session->handle)) {
    PostEvent(EVT_PRINTER_FAILED, std::string("PRINTER connection failed"));
    return nullptr;
  }
  if (ssh_userauth_password(session->handle, nullptr, password.c_str()) != SSH_AUTH_SUCCESS) {
    PostEvent(EVT_PRINTER_FAILED, std::string("SFTP authentication failed"));
    return nullptr;
  }
  auto sftp = std::make_shared<LibSshSftp>(session);
  if (!sftp->IsValid() || sftp_init(sftp->handle) != SSH_OK) {
    PostEvent(EVT_PRINTER_FAILED, std::string("SFTP initialisation failed"));
    return nullptr;
  }
  PostEvent(EVT_PRINTER_CONNECTED, std::string("SFTP connected"));
  while (!TestDestroy() && RunPass(*sftp)) {
  }
  return nullptr;
}

void SftpThread::OnExit() {
  wxThreadEvent* event = MakeThreadEvent(EVT_PRINTER_FINISHED, std::string("SFTP thread finished"));
  event->SetExtraLong(reinterpret_cast<long>(this));
  wxQueueEvent(handler, event);
}

void SftpThread::PostEvent(wxEventType type, const wxString& text) {
  PostThreadEvent(handler, type, text);
}

void SftpThread::PostEvent(wxEventType type, const std::string& text) {
  PostThreadEvent(handler, type, text);
}

bool SftpThread::RunPass(LibSshSftp& sftp) {
  std::string folder = kPrintFolder;
  sftp_dir dir = sftp_opendir(sftp.handle, folder.c_str());
  if (dir == nullptr) {
    folder = user + "/" + kPrintFolder;
    dir = sftp_opendir(sftp.handle, folder.c_str());
  }
  if (dir == nullptr) {
    wxMilliSleep(kPassPauseMs);
    return true;
  }
  while (sftp_attributes entry = sftp_readdir(sftp.handle, dir)) {
    std::string name = entry->name;
    sftp_attributes_free(entry);
    if (name != "." && name != "..") TakeFile(sftp, folder + name);
  }
  bool listed = sftp_dir_eof(dir) != 0;
  bool closed = sftp_closedir(dir) == SSH_NO_ERROR;
  if (!listed || !closed) return false;
  wxMilliSleep(kPassPauseMs);
  return true;
}

// A file is handed over only once it is wholly here and gone from the
// server; otherwise it stays there for a later pass and nothing is left here.
void SftpThread::TakeFile(LibSshSftp& sftp, const std::string& path) {
  RemoteFile remote(sftp_open(sftp.handle, path.c_str(), O_RDONLY, 0));
  if (!remote) return;
  PostEvent(EVT_PRINTER_STATUS, std::string("Waiting for file"));
  if (!WaitForStableSize(remote.get())) return;
  wxString local = Download(remote.get());
  if (local.empty()) return;
  remote.reset();
  if (sftp_unlink(sftp.handle, path.c_str()) != SSH_OK) {
    // Handing it over would print it again on every pass.
    wxRemoveFile(local);
    return;
  }
  PostEvent(EVT_PRINTER_JOB, local);
}

// The writer is taken to be done once two readings 500 ms apart agree.
bool SftpThread::WaitForStableSize(sftp_file file) {
  int64_t current = -1;
  int64_t previous = -1;
  do {
    previous = current;
    wxMilliSleep(kSizeReadingPauseMs);
    sftp_attributes attributes = sftp_fstat(file);
    if (attributes == nullptr) return false;
    current = static_cast<int64_t>(attributes->size);
    sftp_attributes_free(attributes);
  } while (current != previous);
  return true;
}

wxString SftpThread::Download(sftp_file remote) {
  wxFile local;
  wxString path = wxFileName::CreateTempFileName(tempDir + "/", &local);
  if (path.empty()) return {};
  PostEvent(EVT_PRINTER_STATUS, std::string("Downloading"));
  bool complete = false;
  for (;;) {
    ssize_t count = sftp_read(remote, buffer.data(), buffer.size());
    if (count == 0) {
      complete = true;
      break;
    }
    if (count < 0 || local.Write(buffer.data(), count) != static_cast<size_t>(count)) break;
  }
  complete = local.Close() && complete;
  if (!complete) {
    wxRemoveFile(path);
    return {};
  }
  return path;
}

SftpThread* CreatePrinterThread(wxEvtHandler* handler, const std::string& user,
                                const std::string& password) {
  return new SftpThread(handler, SanitiseUserName(user), password);
}
