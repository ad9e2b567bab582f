/*
 * Guards the socket number and the interrupt flag with one mutex, so a shutdown only ever reaches
 * the socket published at that moment.
 */
#include "ssh/interruptible_socket.h"

#include <sys/socket.h>

void InterruptibleSocket::Publish(int published) {
  std::lock_guard lock(mutex);
  socket = published;
  if (interrupted && socket >= 0) shutdown(socket, SHUT_RDWR);
}

void InterruptibleSocket::Withdraw() {
  std::lock_guard lock(mutex);
  socket = -1;
}

void InterruptibleSocket::Interrupt() {
  std::lock_guard lock(mutex);
  interrupted = true;
  if (socket >= 0) shutdown(socket, SHUT_RDWR);
}
