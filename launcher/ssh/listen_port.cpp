#include "ssh/listen_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ssh/interruptible_socket.h"

namespace {

constexpr int kTimeoutSeconds = 10;

bool SetTimeout(int socket, int option) {
  timeval timeout{kTimeoutSeconds, 0};
  return setsockopt(socket, SOL_SOCKET, option, &timeout, sizeof timeout) == 0;
}

}  // namespace

std::shared_ptr<ListenPort> ListenPort::Create(uint16_t port) {
  std::shared_ptr<ListenPort> listenPort(new ListenPort);
  listenPort->Listen(port);
  return listenPort;
}

ListenPort::~ListenPort() {
  if (socket_ >= 0) close(socket_);
}

void ListenPort::Listen(uint16_t port) {
  // Close-on-exec: the desktop programs started while we listen must not
  // inherit the port, or it would stay open after the one accept.
  socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (socket_ < 0) throw std::string("Could not create socket");
  int on = 1;
  setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (!SetTimeout(socket_, SO_RCVTIMEO)) throw std::string("Could not set receive timeout");
  if (!SetTimeout(socket_, SO_SNDTIMEO)) throw std::string("Could not set send timeout");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr("127.0.0.1");
  address.sin_port = htons(port);
  if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::string("Could not bind socket");
  }
  if (listen(socket_, 1) != 0) throw std::string("Could not listen on socket");
}

int ListenPort::Accept(InterruptibleSocket* stopper) {
  int client;
  if (stopper) stopper->Publish(socket_);
  // A signal (a child of the launcher ending) interrupts the wait; it is no
  // reason to give up on the client.
  do {
    client = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
  } while (client < 0 && errno == EINTR);
  if (stopper) stopper->Withdraw();
  if (client < 0) return -1;
  shutdown(socket_, SHUT_RDWR);
  close(socket_);
  socket_ = -1;
  return client;
}
