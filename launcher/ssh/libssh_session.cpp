/*
 * Ties libssh session and SFTP handles to object lifetimes, freeing each in its destructor.
 */
#include "ssh/libssh_session.h"

#include <unistd.h>

LibSshSession::LibSshSession() : handle(ssh_new()) {}

LibSshSession::~LibSshSession() {
  if (handle != nullptr) {
    ssh_disconnect(handle);
    ssh_free(handle);
  }
  if (socket >= 0) close(socket);
}

bool LibSshSession::UseSocket(int connected) {
  socket_t fd = connected;
  // A second socket is refused, and on any refusal the given socket is closed here.
  if (handle == nullptr || socket >= 0 || ssh_options_set(handle, SSH_OPTIONS_FD, &fd) != SSH_OK) {
    close(connected);
    return false;
  }
  socket = connected;
  return true;
}

// `handle` is declared before `session`, so `sftp_new` reads `owner` before the move into
// `session` empties it.
LibSshSftp::LibSshSftp(std::shared_ptr<LibSshSession> owner)
    : handle(sftp_new(owner->handle)), session(std::move(owner)) {}

LibSshSftp::~LibSshSftp() {
  if (handle != nullptr) sftp_free(handle);
}
