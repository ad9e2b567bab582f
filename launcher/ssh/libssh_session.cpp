#include "ssh/libssh_session.h"

LibSshSession::LibSshSession() : handle(ssh_new()) {}

LibSshSession::~LibSshSession() {
  if (handle == nullptr) return;
  ssh_disconnect(handle);
  ssh_free(handle);
}

LibSshSftp::LibSshSftp(std::shared_ptr<LibSshSession> owner)
    : handle(sftp_new(owner->handle)), session(std::move(owner)) {}

LibSshSftp::~LibSshSftp() {
  if (handle != nullptr) sftp_free(handle);
}
