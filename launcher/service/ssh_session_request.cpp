/*
 * Requests a desktop session over SSH with libssh. It connects to the server's host and port,
 * checks the host key, logs in with the RSA request key and opens a shell channel. It then writes
 * the JSON request line and reads one reply. Each step throws a std::string on failure. The
 * LibSshSession is returned in a shared_ptr beside the parsed session, so the connection and its
 * open channel live as long as the caller keeps the reply.
 */
#include "service/ssh_session_request.h"

#include <libssh/libssh.h>

#include "platform/resources.h"
#include "service/session_messages.h"
#include "ssh/libssh_session.h"
#include "ssh/ssh_target.h"

namespace {

// Used both for the session target and for ConnectSocket's wait.
constexpr long kConnectTimeoutSeconds = 60;
constexpr int kReplyTimeoutMs = 60000;
constexpr int kReplyBufferSize = 256;

// The Key unique_ptr frees the imported key on every path, the throw for a non-RSA key included.
struct KeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

void ConnectKnownServer(LibSshSession& ssh, const VaskNxServer& server,
                        const std::string& knownHostsFile) {
  // ssh_options_set takes the port through a pointer to unsigned, hence this local.
  unsigned port = server.GetPort();
  // Without its own known-hosts file the check would trust other files.
  if (!SetSessionTarget(ssh.handle, server.GetHost(), "vasknx", kConnectTimeoutSeconds,
                        knownHostsFile) ||
      ssh_options_set(ssh.handle, SSH_OPTIONS_PORT, &port) != SSH_OK ||
      !ConnectSocket(ssh, std::chrono::seconds(kConnectTimeoutSeconds))) {
    throw std::string("Connect failed");
  }
  // An unknown host key gives the same text as a failed connection.
  if (ssh_connect(ssh.handle) != SSH_OK || !ServerKeyIsKnown(ssh.handle)) {
    throw std::string("Connect failed");
  }
}

Key LoadRequestKey(const std::string& path) {
  ssh_key loaded = nullptr;
  // The key is imported with an empty passphrase and no prompt callback.
  if (ssh_pki_import_privkey_file(path.c_str(), "", nullptr, nullptr, &loaded) != SSH_OK) {
    throw "Cannot read the request key file " + path;
  }
  Key key(loaded);
  // Only RSA keys are accepted; the thrown text names the path.
  if (ssh_key_type(key.get()) != SSH_KEYTYPE_RSA) {
    throw "The request key file " + path + " holds no RSA key";
  }
  return key;
}

ssh_channel OpenShellChannel(ssh_session ssh) {
  ssh_channel channel = ssh_channel_new(ssh);
  if (channel == nullptr) throw std::string("channel failed");
  if (ssh_channel_open_session(channel) != SSH_OK) {
    // The channel is freed when opening fails; on success the caller owns it.
    ssh_channel_free(channel);
    throw std::string("channel open failed");
  }
  return channel;
}

// One read of at most 256 bytes; its last byte, the newline that ends the
// reply line, is dropped. A reply that got no bytes is empty.
std::string ExchangeRequestLine(ssh_session ssh, ssh_channel channel, const std::string& request) {
  ssh_channel_request_shell(channel);
  ssh_channel_write(channel, request.data(), static_cast<uint32_t>(request.size()));
  ssh_set_fd_towrite(ssh);
  // The newline goes separately after the request and ends the line.
  ssh_channel_write(channel, "\n", 1);
  char reply[kReplyBufferSize];
  // A timeout or error yields no positive count and so an empty reply, which then fails to parse.
  const int read = ssh_channel_read_timeout(channel, reply, sizeof reply, 0, kReplyTimeoutMs);
  return read > 0 ? std::string(reply, static_cast<size_t>(read) - 1) : std::string();
}

}  // namespace

SshSessionSettings SshSessionSettings::Installation() {
  // forwardWait is not set here and keeps its 30-second default.
  return {.installationFolder = InstallationFolder(),
          .knownHostsFile = KnownHostsPath(),
          .requestKeyFile = RequestKeyPath(),
          .forwardKeyFile = ForwardKeyPath()};
}

SshForwardSettings SshSessionSettings::Forward() const {
  // Only the forward's files are passed on; the request key stays out.
  return {.installationFolder = installationFolder,
          .knownHostsFile = knownHostsFile,
          .forwardKeyFile = forwardKeyFile,
          .wait = forwardWait};
}

SshSessionReply RequestSessionOverSsh(const VaskNxServer& server, const VaskNxLogin& login,
                                      const SshSessionSettings& settings) {
  // Shared because the returned reply keeps the session alive.
  auto holder = std::make_shared<LibSshSession>();
  if (!holder->IsValid()) throw std::string("Creating session failed");
  ConnectKnownServer(*holder, server, settings.knownHostsFile);
  // A key that cannot be used is the installation's fault, not a refusal.
  Key key = LoadRequestKey(settings.requestKeyFile);
  // A null user name takes the one from the session's options.
  if (ssh_userauth_publickey(holder->handle, nullptr, key.get()) != SSH_AUTH_SUCCESS) {
    throw std::string("auth failed");
  }
  ssh_channel channel = OpenShellChannel(holder->handle);
  // The shell channel stays open; it ends with the SSH session.
  const std::string reply =
      ExchangeRequestLine(holder->handle, channel, SessionRequestText(login, false));
  // kSessionHost: the desktop host always comes from the reply.
  return {ParseSessionReply(reply, server, login, ReplyHost::kSessionHost), holder};
}
