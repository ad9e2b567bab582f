#include "ssh/sftp_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <cstdint>
#include <memory>
#include <set>

#include "events/events.h"
#include "platform/resources.h"
#include "service/worker_reports.h"
#include "ssh/ssh_target.h"

namespace {

const std::string kPrintFolder = ".vaskprinting/";
constexpr long kTimeoutSeconds = 30;
constexpr unsigned long kPassPauseMs = 100;
constexpr unsigned long kSizeReadingPauseMs = 500;
constexpr size_t kChunkSize = 16384;
// How often a connection in the making looks at a stop request.
constexpr int kConnectLookMs = 50;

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
    : handler(handler),
      user(std::move(user)),
      password(std::move(password)),
      printHost(std::move(printHost)),
      tempDir(wxStandardPaths::Get().GetTempDir()),
      buffer(kChunkSize) {}

void SftpThread::RequestStop() {
  Worker::RequestStop();
  connection.Interrupt();
}

SftpThread* SftpThread::FinishedWorker(const wxThreadEvent& event) {
  static_assert(sizeof(long) >= sizeof(SftpThread*));
  return reinterpret_cast<SftpThread*>(event.GetExtraLong());
}

wxThread::ExitCode SftpThread::Entry() {
  // The worker reports through its events only; no toolkit log boxes.
  wxLogNull quiet;
  auto session = std::make_shared<LibSshSession>();
  if (!session->IsValid()) return nullptr;
  if (!Connect(*session) || !ServerKeyIsKnown(session->handle)) {
    Fail("PRINTER connection failed");
    return nullptr;
  }
  // From here on a stop shuts the connection down, which ends any wait for
  // the host at once. Withdrawn before the session closes it.
  const PublishedSocket published(connection, ssh_get_fd(session->handle));
  if (ssh_userauth_password(session->handle, nullptr, password.c_str()) != SSH_AUTH_SUCCESS) {
    Fail("SFTP authentication failed");
    return nullptr;
  }
  auto sftp = std::make_shared<LibSshSftp>(session);
  if (!sftp->IsValid() || sftp_init(sftp->handle) != SSH_OK) {
    Fail("SFTP initialisation failed");
    return nullptr;
  }
  PostEvent(EVT_PRINTER_CONNECTED, std::string("SFTP connected"));
  while (!TestDestroy() && RunPass(*sftp)) {
  }
  return nullptr;
}

// libssh's own connect blocks for up to the whole time-out on a host that
// takes the connection and never answers: it is made without blocking here.
bool SftpThread::Connect(LibSshSession& session) {
  if (!SetSessionTarget(session.handle, printHost.host, user, kTimeoutSeconds,
                        printHost.knownHostsFile)) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kTimeoutSeconds);
  ssh_set_blocking(session.handle, 0);
  int result = ssh_connect(session.handle);
  while (result == SSH_AGAIN && !TestDestroy() && std::chrono::steady_clock::now() < deadline) {
    pollfd look{ssh_get_fd(session.handle), POLLIN, 0};
    poll(&look, 1, kConnectLookMs);
    result = ssh_connect(session.handle);
  }
  ssh_set_blocking(session.handle, 1);
  return result == SSH_OK;
}

void SftpThread::OnExit() {
  worker_reports::Post(handler, EVT_PRINTER_FINISHED, std::string("SFTP thread finished"),
                       reinterpret_cast<long>(this));
}

// A step that failed because the worker was asked to stop is no failure to
// tell of.
void SftpThread::Fail(const char* text) {
  if (!TestDestroy()) PostEvent(EVT_PRINTER_FAILED, std::string(text));
}

// Once the exit has begun, reports are dropped.
void SftpThread::PostEvent(wxEventType type, const std::string& text) {
  worker_reports::Post(handler, type, text);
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
  std::set<std::string> present;
  while (sftp_attributes entry = sftp_readdir(sftp.handle, dir)) {
    const std::string path = folder + entry->name;
    // Only regular files: a link may lead to a device or anywhere else.
    const bool regular = entry->type == SSH_FILEXFER_TYPE_REGULAR;
    sftp_attributes_free(entry);
    present.insert(path);
    if (regular && !TestDestroy() && !refused.contains(path)) TakeFile(sftp, path);
  }
  // A refused file that has gone may come back as a new one.
  std::erase_if(refused, [&](const std::string& path) { return !present.contains(path); });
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
  const std::optional<int64_t> size = WaitForStableSize(remote.get());
  if (!size) return;
  bool tooLarge = *size > kLargestPrintJob;
  const wxString local = tooLarge ? wxString() : Download(remote.get(), tooLarge);
  if (tooLarge) Refuse(path);
  if (local.empty()) return;
  remote.reset();
  Downloaded();
  // A stop now leaves the file on the server for the next sign-in. A file
  // that cannot be removed there would be printed again on every pass.
  if (TestDestroy() || sftp_unlink(sftp.handle, path.c_str()) != SSH_OK) {
    wxRemoveFile(local);
    return;
  }
  if (!worker_reports::Post(handler, EVT_PRINTER_JOB, local)) unprinted.push_back(local);
}

void SftpThread::PauseBeforeSizeReading() { wxMilliSleep(kSizeReadingPauseMs); }

// The writer is taken to be done once two readings 500 ms apart agree.
std::optional<int64_t> SftpThread::WaitForStableSize(sftp_file file) {
  int64_t current = -1;
  int64_t previous = -1;
  do {
    previous = current;
    PauseBeforeSizeReading();
    if (TestDestroy()) return std::nullopt;
    sftp_attributes attributes = sftp_fstat(file);
    if (attributes == nullptr) return std::nullopt;
    const bool regular = attributes->type == SSH_FILEXFER_TYPE_REGULAR;
    current = static_cast<int64_t>(attributes->size);
    sftp_attributes_free(attributes);
    if (!regular) return std::nullopt;
  } while (current != previous);
  return current;
}

void SftpThread::Refuse(const std::string& path) {
  refused.insert(path);
  const std::string name = path.substr(path.rfind('/') + 1);
  PostEvent(EVT_PRINTER_FAILED,
            "The document " + name + " is larger than 512 MiB and is not printed");
}

wxString SftpThread::Download(sftp_file remote, bool& tooLarge) {
  wxFile local;
  wxString path = wxFileName::CreateTempFileName(tempDir + "/", &local);
  if (path.empty()) return {};
  PostEvent(EVT_PRINTER_STATUS, std::string("Downloading"));
  bool complete = false;
  int64_t total = 0;
  while (!TestDestroy()) {
    ssize_t count = sftp_read(remote, buffer.data(), buffer.size());
    if (count == 0) {
      complete = true;
      break;
    }
    if (count < 0) break;
    total += count;
    tooLarge = total > kLargestPrintJob;
    if (tooLarge || local.Write(buffer.data(), count) != static_cast<size_t>(count)) break;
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
