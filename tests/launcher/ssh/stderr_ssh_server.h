// A small SSH server of the test's own, for what no real server does: it
// lets any client in and answers the first forwarding channel with bytes on
// the channel's standard error, then, a moment later, its standard output,
// and then closes the channel.
#pragma once

#include <arpa/inet.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

// Serves exactly one client on a background thread, and only while the object lives; callers read
// port once the constructor returns.
class StderrSshServer {
 public:
  // If listening fails the constructor returns early, so port stays 0 and no thread starts; the
  // destructor then has nothing to join.
  StderrSshServer(std::string error, std::string output)
      : error(std::move(error)), output(std::move(output)) {
    ssh_key key = nullptr;
    ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key);
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_IMPORT_KEY, key);  // the bind frees it
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDADDR, "127.0.0.1");
    int any = 0;
    // Port 0 lets the system pick a free port, which is read back from the socket below.
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_BINDPORT, &any);
    if (ssh_bind_listen(bind) != SSH_OK) return;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // The bind's listening descriptor reports the chosen address, with the port in network byte
    // order.
    getsockname(ssh_bind_get_fd(bind), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    // Started last, so port is already set before Serve can run.
    thread = std::thread([this] { Serve(); });
  }
  ~StderrSshServer() {
    // Blocks until Serve has handled its one session, or until accepting or key exchange has
    // failed.
    if (thread.joinable()) thread.join();
    ssh_bind_free(bind);
  }

  uint16_t port = 0;

 private:
  void Serve() {
    ssh_session session = ssh_new();
    // Seconds, as libssh takes it, so a silent client cannot hold the thread indefinitely.
    long timeout = 20;
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
    if (ssh_bind_accept(bind, session) == SSH_OK && ssh_handle_key_exchange(session) == SSH_OK) {
      if (ssh_channel channel = AcceptForward(session)) {
        ssh_channel_write_stderr(channel, error.data(), static_cast<uint32_t>(error.size()));
        // The pause makes the client see the standard error bytes and the standard output bytes as
        // separate arrivals, in that order.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ssh_channel_write(channel, output.data(), static_cast<uint32_t>(output.size()));
        // Gives the client time to read the output before end-of-file and the close reach it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ssh_channel_send_eof(channel);
        ssh_channel_close(channel);
        ssh_channel_free(channel);
      }
    }
    // Runs on every path, including a failed accept or key exchange.
    ssh_disconnect(session);
    ssh_free(session);
  }

  // Replies to messages until a direct-tcpip channel opens, and returns nullptr if the session
  // ends before that happens.
  static ssh_channel AcceptForward(ssh_session session) {
    ssh_channel channel = nullptr;
    while (channel == nullptr) {
      ssh_message message = ssh_message_get(session);
      if (message == nullptr) return nullptr;
      const int type = ssh_message_type(message);
      if (type == SSH_REQUEST_AUTH) {
        // Any user and any method succeed; 0 marks the authentication as complete, not partial.
        ssh_message_auth_reply_success(message, 0);
      } else if (type == SSH_REQUEST_CHANNEL_OPEN &&
                 ssh_message_subtype(message) == SSH_CHANNEL_DIRECT_TCPIP) {
        channel = ssh_message_channel_request_open_reply_accept(message);
      } else {
        // The default reply refuses whatever else is asked, such as other channel types.
        ssh_message_reply_default(message);
      }
      ssh_message_free(message);
    }
    return channel;
  }

  ssh_bind bind = ssh_bind_new();
  std::string error, output;
  // Stays default-constructed, and not joinable, when listening failed.
  std::thread thread;
};
