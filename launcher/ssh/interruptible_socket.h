// The socket that a worker blocks on, which another thread may shut down to
// end that wait at once. The worker publishes it while it is open and
// withdraws it before it is closed, so that a socket that later takes the
// same number is never shut down.
#pragma once

#include <mutex>

class InterruptibleSocket {
 public:
  // A socket published after Interrupt is shut down at once.
  void Publish(int socket);
  void Withdraw();
  // Shuts the published socket down in both directions, and every one
  // published from now on.
  void Interrupt();

 private:
  std::mutex mutex;
  int socket = -1;
  bool interrupted = false;
};

// Publishes a socket for the lifetime of this object.
class PublishedSocket {
 public:
  PublishedSocket(InterruptibleSocket& owner, int socket) : owner(owner) { owner.Publish(socket); }
  ~PublishedSocket() { owner.Withdraw(); }
  PublishedSocket(const PublishedSocket&) = delete;
  PublishedSocket& operator=(const PublishedSocket&) = delete;

 private:
  InterruptibleSocket& owner;
};
