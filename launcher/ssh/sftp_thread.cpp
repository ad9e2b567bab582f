#include "ssh/sftp_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>

#include "events/events.h"
#include "platform/resources.h"
#include "service/worker_reports.h"
#include "ssh/ssh_target.h"
#include "ssh/tcp_connect.h"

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

// What the system says of an error number, or that it said nothing.
std::string SystemReason(int error) {
  return error != 0 ? std::string(std::strerror(error)) : std::string("no reason given");
}

// Writes all `count` bytes; the error number of a write that failed, else 0.
// A file system that is full takes part of a write and refuses the rest.
int WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return written < 0 ? errno : ENOSPC;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return 0;
}

// Whether the SSH session and its SFTP channel are still up.
bool IsUp(LibSshSftp& sftp) {
  return ssh_is_connected(sftp.session->handle) != 0 &&
         ssh_channel_is_closed(sftp.handle->channel) == 0 &&
         ssh_channel_is_eof(sftp.handle->channel) == 0;
}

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
                       PrintHost printHost, Backoff backoff)
    : handler(handler),
      user(std::move(user)),
      password(std::move(password)),
      printHost(std::move(printHost)),
      backoff(backoff),
      tempDir(wxStandardPaths::Get().GetTempDir()),
      buffer(kChunkSize) {}

void SftpThread::RequestStop() {
  Worker::RequestStop();
  connection.Interrupt();
  // Taken once, so that a pause that has just found no stop request is
  // already waiting when it is woken.
  { const std::lock_guard lock(pauseMutex); }
  pauseEnd.notify_all();
}

SftpThread* SftpThread::FinishedWorker(const wxThreadEvent& event) {
  static_assert(sizeof(long) >= sizeof(SftpThread*));
  return reinterpret_cast<SftpThread*>(event.GetExtraLong());
}

wxThread::ExitCode SftpThread::Entry() {
  // The worker reports through its events only; no toolkit log boxes.
  wxLogNull quiet;
  doubts = removal_doubts::Take(Account());
  Serve();
  LeaveDoubts();
  return nullptr;
}

// Doubts left unsettled wait for the next worker; once the exit has begun
// none comes, and the joiner prints the copies.
void SftpThread::LeaveDoubts() {
  if (doubts.empty()) return;
  if (worker_reports::IfOpen(handler,
                             [&] { removal_doubts::Leave(Account(), std::move(doubts)); })) {
    return;
  }
  for (const RemovalDoubt& doubt : doubts) unprinted.push_back(doubt.copy);
}

void SftpThread::Serve() {
  Link link;
  // A host that is down at sign-in is tried again like one that went down
  // later; one box tells of either, the status of the tries after it.
  const SignIn first = Open(link);
  if (first != SignIn::kDone) {
    if (first != SignIn::kNoSession) Fail(FailureText(first));
    if (!TriedAgain(first) || !Reconnect(link)) return;
  }
  PostEvent(EVT_PRINTER_CONNECTED, std::string("SFTP connected"));
  bool failureTold = first != SignIn::kDone;
  while (Watch(*link.sftp) == WatchEnd::kLost) {
    link = {};
    if (!failureTold) Fail("PRINTER connection failed");
    failureTold = true;
    if (!Reconnect(link)) break;
    PostEvent(EVT_PRINTER_CONNECTED, std::string("SFTP connected"));
  }
}

SftpThread::SignIn SftpThread::Open(Link& link) {
  auto session = std::make_shared<LibSshSession>();
  if (!session->IsValid()) return SignIn::kNoSession;
  if (!Connect(*session)) return SignIn::kUnreachable;
  if (!ServerKeyIsKnown(session->handle)) return SignIn::kUntrusted;
  // From here on a stop shuts the connection down, which ends any wait for
  // the host at once.
  auto published = std::make_unique<PublishedSocket>(connection, ssh_get_fd(session->handle));
  if (ssh_userauth_password(session->handle, nullptr, password.c_str()) != SSH_AUTH_SUCCESS) {
    return SignIn::kRefused;
  }
  auto sftp = std::make_shared<LibSshSftp>(session);
  if (!sftp->IsValid() || sftp_init(sftp->handle) != SSH_OK) return SignIn::kNoSftp;
  link.sftp = std::move(sftp);
  link.published = std::move(published);
  return SignIn::kDone;
}

// A host that is down or restarting is tried again; a refused password or
// a host key that is no longer the known one ends the worker, the refusal
// with its box.
bool SftpThread::TriedAgain(SignIn result) {
  return result == SignIn::kUnreachable || result == SignIn::kNoSftp;
}

bool SftpThread::Reconnect(Link& link) {
  if (TestDestroy()) return false;
  PostEvent(EVT_PRINTER_STATUS, std::string(kReconnectingStatus));
  for (auto pause = backoff.first;; pause = backoff.After(pause)) {
    if (!PauseUnlessStopped(pause)) return false;
    link = {};
    const SignIn result = Open(link);
    if (result == SignIn::kDone) return true;
    if (TriedAgain(result)) continue;
    if (result == SignIn::kRefused) Fail(FailureText(result));
    return false;
  }
}

bool SftpThread::PauseUnlessStopped(std::chrono::seconds pause) {
  std::unique_lock lock(pauseMutex);
  return !pauseEnd.wait_for(lock, pause, [this] { return TestDestroy(); });
}

const char* SftpThread::FailureText(SignIn step) {
  switch (step) {
    case SignIn::kRefused:
      return "SFTP authentication failed";
    case SignIn::kNoSftp:
      return "SFTP initialisation failed";
    default:
      return "PRINTER connection failed";
  }
}

// libssh's own connect blocks for up to the whole time-out on a host that
// takes the connection and never answers: it is made without blocking here.
bool SftpThread::Connect(LibSshSession& session) {
  const std::chrono::seconds timeout(kTimeoutSeconds);
  if (!SetSessionTarget(session.handle, printHost.host, user, kTimeoutSeconds,
                        printHost.knownHostsFile) ||
      !ConnectSocket(session, timeout, [this] { return TestDestroy(); })) {
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  ssh_set_blocking(session.handle, 0);
  int result = ssh_connect(session.handle);
  while (result == SSH_AGAIN && !TestDestroy() && std::chrono::steady_clock::now() < deadline) {
    pollfd look{ssh_get_fd(session.handle), POLLIN, 0};
    poll(&look, 1, kConnectLookMs);
    result = ssh_connect(session.handle);
  }
  ssh_set_blocking(session.handle, 1);
  // libssh waits for each answer for as long as the connection stays open,
  // which a dead link does for a quarter of an hour or more.
  if (result == SSH_OK) EndSilentConnection(ssh_get_fd(session.handle), timeout);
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

// A listing that fails on a session that is no longer up has lost the
// connection; one that fails on a live session ends the worker.
SftpThread::WatchEnd SftpThread::Watch(LibSshSftp& sftp) {
  SettleDoubts(sftp);
  while (!TestDestroy()) {
    if (RunPass(sftp)) continue;
    if (TestDestroy()) break;
    return IsUp(sftp) ? WatchEnd::kEnded : WatchEnd::kLost;
  }
  return WatchEnd::kStopped;
}

bool SftpThread::RunPass(LibSshSftp& sftp) {
  std::string folder = kPrintFolder;
  sftp_dir dir = sftp_opendir(sftp.handle, folder.c_str());
  if (dir == nullptr) {
    folder = user + "/" + kPrintFolder;
    dir = sftp_opendir(sftp.handle, folder.c_str());
  }
  if (dir == nullptr) {
    if (!IsUp(sftp)) return false;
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
    if (regular && !TestDestroy() && !refused.contains(path) && !StorageWaits(path)) {
      TakeFile(sftp, path);
    }
  }
  // A refused or waiting file that has gone may come back as a new one.
  std::erase_if(refused, [&](const std::string& path) { return !present.contains(path); });
  std::erase_if(storageRetries, [&](const auto& retry) { return !present.contains(retry.first); });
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
  if (!size) return EndStatus(sftp);
  Download download;
  download.tooLarge = *size > kLargestPrintJob;
  if (!download.tooLarge) download = Fetch(remote.get());
  if (download.tooLarge) Refuse(path);
  if (!download.unstorable.empty()) return PauseStorage(path, download.unstorable);
  const wxString& local = download.path;
  if (local.empty()) return EndStatus(sftp);
  storageRetries.erase(path);
  remote.reset();
  Downloaded();
  // A stop now leaves the file on the server for the next sign-in.
  if (TestDestroy()) {
    wxRemoveFile(local);
    return;
  }
  if (sftp_unlink(sftp.handle, path.c_str()) == SSH_OK) return HandOver(local);
  // The server may have removed it before the connection went: the copy
  // stays until the server says. A file that the server cannot remove would
  // be printed again on every pass, and one that has gone from it was taken
  // by someone else.
  if (!IsUp(sftp)) {
    doubts.push_back({path, local});
    return;
  }
  wxRemoveFile(local);
  EndStatus(sftp);
}

void SftpThread::EndStatus(LibSshSftp& sftp) {
  if (!TestDestroy() && IsUp(sftp)) PostEvent(EVT_PRINTER_STATUS, std::string(kConnectedStatus));
}

void SftpThread::HandOver(const wxString& local) {
  if (!worker_reports::Post(handler, EVT_PRINTER_JOB, local)) unprinted.push_back(local);
}

// A document that the server still has is taken again as any other; one
// that it no longer has, or cannot say of, is printed from its copy, so that
// it is printed at least once.
void SftpThread::SettleDoubts(LibSshSftp& sftp) {
  std::erase_if(doubts, [&](const RemovalDoubt& doubt) {
    if (sftp_attributes found = sftp_stat(sftp.handle, doubt.remotePath.c_str())) {
      sftp_attributes_free(found);
      wxRemoveFile(doubt.copy);
      return true;
    }
    if (!IsUp(sftp)) return false;
    HandOver(doubt.copy);
    return true;
  });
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

void SftpThread::PauseStorage(const std::string& path, const std::string& reason) {
  const auto earlier = storageRetries.find(path);
  const auto pause =
      earlier == storageRetries.end() ? backoff.first : backoff.After(earlier->second.pause);
  storageRetries[path] = {std::chrono::steady_clock::now() + pause, pause};
  PostEvent(EVT_PRINTER_STATUS, "Printing paused: cannot store the document in " +
                                    tempDir.utf8_string() + " (" + reason + ")");
}

bool SftpThread::StorageWaits(const std::string& path) const {
  const auto retry = storageRetries.find(path);
  return retry != storageRetries.end() && std::chrono::steady_clock::now() < retry->second.at;
}

SftpThread::Download SftpThread::Fetch(sftp_file remote) {
  Download download;
  wxFile local;
  errno = 0;
  const wxString path = wxFileName::CreateTempFileName(tempDir + "/", &local);
  if (path.empty()) {
    download.unstorable = SystemReason(errno);
    return download;
  }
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
    download.tooLarge = total > kLargestPrintJob;
    if (download.tooLarge) break;
    if (const int error = WriteAll(local.fd(), buffer.data(), count); error != 0) {
      download.unstorable = SystemReason(error);
      break;
    }
  }
  if (!local.Close() && complete) {
    download.unstorable = SystemReason(errno);
    complete = false;
  }
  if (!complete) {
    wxRemoveFile(path);
    return download;
  }
  download.path = path;
  return download;
}

SftpThread* CreatePrinterThread(wxEvtHandler* handler, const std::string& user,
                                const std::string& password) {
  return new SftpThread(handler, SanitiseUserName(user), password);
}
