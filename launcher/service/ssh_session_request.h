// The session request of the two SSH-channel strategies: a public-key login
// as the tunnel account, the request as one JSON line into a shell channel,
// and the reply line read back from it.
#pragma once

#include <memory>
#include <string>

#include "service/openssh_process.h"
#include "service/records.h"

class LibSshSession;

// The installation's files that the SSH-channel strategies read.
struct SshSessionSettings {
  std::string installationFolder;  // holds the forward's openssh/ssh
  std::string knownHostsFile;      // host keys that both logins check
  std::string requestKeyFile;      // RSA key of the request's libssh login
  std::string forwardKeyFile;      // key of the ssh port forward
  std::chrono::milliseconds forwardWait = std::chrono::seconds(30);

  static SshSessionSettings Installation();
  SshForwardSettings Forward() const;
};

struct SshSessionReply {
  VaskNxSession session;
  // Logged in, with the shell channel of the request still open in it.
  std::shared_ptr<LibSshSession> ssh;
};

// Logs in at the server as the tunnel account, asks for a desktop session
// for `login` and reads the reply. Every failure is thrown as a text.
SshSessionReply RequestSessionOverSsh(const VaskNxServer& server, const VaskNxLogin& login,
                                      const SshSessionSettings& settings);
