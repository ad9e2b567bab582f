#pragma once

#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <memory>

// Owns one libssh session. Always held in a shared pointer
// (std::make_shared); the session is disconnected and freed with the last
// owner.
class LibSshSession {
 public:
  LibSshSession();
  ~LibSshSession();
  LibSshSession(const LibSshSession&) = delete;
  LibSshSession& operator=(const LibSshSession&) = delete;

  // False when libssh could not make a session.
  bool IsValid() const { return handle != nullptr; }

  // Makes the session use a socket connected here instead of one of its
  // own. libssh never closes such a socket: it is closed here once the
  // session is freed. False, with the socket closed, when libssh refuses it.
  bool UseSocket(int connected);

  const ssh_session handle;

 private:
  int socket = -1;
};

// Owns one SFTP session and keeps its SSH session alive for as long as it
// exists, so the SFTP session is always freed first.
class LibSshSftp {
 public:
  explicit LibSshSftp(std::shared_ptr<LibSshSession> session);
  ~LibSshSftp();
  LibSshSftp(const LibSshSftp&) = delete;
  LibSshSftp& operator=(const LibSshSftp&) = delete;

  // False when libssh could not make the SFTP session.
  bool IsValid() const { return handle != nullptr; }

  const sftp_session handle;
  const std::shared_ptr<LibSshSession> session;
};
