#include "ssh/ssh_tunnel.h"

#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "events/events.h"
#include "service/worker_reports.h"
#include "ssh/libssh_session.h"
#include "ssh/listen_port.h"

namespace {

constexpr size_t kBufferSize = 10240;
constexpr int kForwardAttempts = 11;
constexpr int kAttemptPauseMs = 1000;
constexpr long kSelectTimeoutSeconds = 4;

ssize_t ReceiveSome(int socket, char* buffer, size_t size) {
  ssize_t received;
  do {
    received = recv(socket, buffer, size, 0);
  } while (received < 0 && errno == EINTR);
  return received;
}

// Sends all bytes; false when the connection takes no more.
bool SendAll(int socket, const char* data, size_t size) {
  while (size > 0) {
    // No SIGPIPE: a client that went away ends the tunnel, not the launcher.
    ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

// Writes all bytes into the channel; false when it takes no more.
bool WriteAll(ssh_session ssh, ssh_channel channel, const char* data, size_t size) {
  while (size > 0) {
    ssh_set_fd_towrite(ssh);
    int written = ssh_channel_write(channel, data, static_cast<uint32_t>(size));
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

// One receive from the local connection into the channel.
bool LocalToChannel(int local, ssh_session ssh, ssh_channel channel, char* buffer) {
  ssize_t received = ReceiveSome(local, buffer, kBufferSize);
  if (received <= 0) return false;
  return WriteAll(ssh, channel, buffer, static_cast<size_t>(received));
}

// One read of the channel's output to the local connection. Its error stream
// is drained when the output has nothing, and never reaches the client.
bool ChannelToLocal(int local, ssh_channel channel, char* buffer, char* errorBuffer) {
  int read = ssh_channel_read_nonblocking(channel, buffer, kBufferSize, 0);
  if (read == SSH_ERROR || read == SSH_EOF) return false;
  if (read > 0) return SendAll(local, buffer, static_cast<size_t>(read));
  ssh_channel_read_nonblocking(channel, errorBuffer, kBufferSize, 1);
  return true;
}

}  // namespace

TunnelRoute TunnelRouteOf(const VaskNxSession& session) {
  if (session.GetTunnelMode()) return {session.GetPort(), session.GetHost(), 22};
  return {static_cast<uint16_t>(session.GetPort() + 4000), session.GetHost(), session.GetPort()};
}

SshTunnel::SshTunnel(wxEvtHandler* handler, std::shared_ptr<LibSshSession> sessionHolder,
                     VaskNxSession session)
    : handler(handler), sessionHolder(std::move(sessionHolder)), session(std::move(session)) {}

SshTunnel::~SshTunnel() = default;

void SshTunnel::RequestStop() {
  Worker::RequestStop();
  waitingOn.Interrupt();
}

SshTunnel* SshTunnel::EndedTunnel(const wxThreadEvent& event) {
  static_assert(sizeof(long) >= sizeof(SshTunnel*));
  return reinterpret_cast<SshTunnel*>(event.GetExtraLong());
}

wxThread::ExitCode SshTunnel::Entry() {
  const TunnelRoute route = TunnelRouteOf(session);
  std::shared_ptr<ListenPort> listenPort;
  try {
    listenPort = ListenPort::Create(route.localPort);
  } catch (const std::string& failure) {
    return End(EVT_SESSION_FAILED, failure, reinterpret_cast<ExitCode>(1));
  }
  PostEvent(EVT_SESSION_READY, session);
  const int local = listenPort->Accept(&waitingOn);
  if (local < 0) {
    return End(EVT_SESSION_FAILED, "Nxproxy failed to connect", reinterpret_cast<ExitCode>(1));
  }
  PostEvent(EVT_SESSION_CONNECTED, session.GetLogin());

  ssh_channel channels[2] = {nullptr, nullptr};
  bool open = false;
  {
    const PublishedSocket published(waitingOn, local);
    open = OpenForwardChannel(route.localPort, route.remoteHost, route.remotePort, channels);
    if (open) Pump(local, channels);
  }
  shutdown(local, SHUT_RDWR);
  close(local);
  if (!open) return End(EVT_SESSION_FAILED, "Tunnel connection failed", nullptr);
  ssh_channel_close(channels[0]);
  ssh_channel_send_eof(channels[0]);
  ssh_channel_free(channels[0]);
  return End(EVT_SESSION_FINISHED, "Tunnel connection finished", nullptr);
}

wxThread::ExitCode SshTunnel::End(wxEventType type, std::string text, ExitCode code) {
  endType = type;
  endText = std::move(text);
  return code;
}

void SshTunnel::OnExit() {
  // The SSH session ends here, on this thread, so that the handler's wait
  // for the ended thread never waits for the network.
  sessionHolder.reset();
  worker_reports::Post(handler, endType, endText, reinterpret_cast<long>(this));
}

bool SshTunnel::OpenForwardChannel(uint16_t sourcePort, const std::string& remoteHost,
                                   uint16_t remotePort, ssh_channel channels[2]) {
  ssh_session ssh = sessionHolder->handle;
  ssh_channel channel = ssh_channel_new(ssh);
  for (int attempt = 1; channel != nullptr; ++attempt) {
    // Success shows in the channel's state, not in the request's result.
    ssh_channel_open_forward(channel, remoteHost.c_str(), remotePort, "127.0.0.1", sourcePort);
    if (ssh_channel_is_open(channel)) {
      channels[0] = channel;
      channels[1] = nullptr;
      return true;
    }
    ssh_channel_free(channel);
    if (attempt == kForwardAttempts || TestDestroy()) break;
    channel = ssh_channel_new(ssh);
    wxThread::Sleep(kAttemptPauseMs);
  }
  return false;
}

void SshTunnel::Pump(int local, ssh_channel channels[2]) {
  ssh_session ssh = sessionHolder->handle;
  char fromLocal[kBufferSize];
  char fromChannel[kBufferSize];
  ssh_channel ready[2] = {nullptr, nullptr};
  // fd_set cannot hold a descriptor beyond its size.
  bool running = local < FD_SETSIZE;
  while (running && !TestDestroy()) {
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(local, &readSet);
    timeval timeout{kSelectTimeoutSeconds, 0};
    const int selected = ssh_select(channels, ready, local + 1, &readSet, &timeout);
    // A signal (a child of the launcher ending) only cuts the wait short.
    if (selected == SSH_EINTR) continue;
    if (selected == SSH_ERROR) break;
    if (FD_ISSET(local, &readSet)) running = LocalToChannel(local, ssh, channels[0], fromLocal);
    if (running && ready[0] != nullptr) {
      running = ChannelToLocal(local, channels[0], fromChannel, fromLocal);
    }
  }
}

void SshTunnel::PostEvent(wxEventType type, const VaskNxLogin& login) {
  worker_reports::Post(handler, type, login);
}

void SshTunnel::PostEvent(wxEventType type, const VaskNxSession& session) {
  worker_reports::Post(handler, type, session);
}
