// The viewer's requests of the server beyond its input: pictures and the
// desktop size. Each goes only to a server that has shown it supports it.
#pragma once

#include <mutex>

#include "vncclient/client.h"
#include "vncclient/server_messages.h"

class ServerRequests {
 public:
  explicit ServerRequests(vncclient::ClientConn& conn) : conn_(conn) {}

  // The first request, for the whole framebuffer.
  void First();
  // Dispatcher: the server has confirmed continuous updates.
  void ContinuousUpdatesConfirmed();
  // Dispatcher: notes what an update shows of the server, before it is handed on.
  void Noted(const vncclient::FramebufferUpdateMessage& update);
  // Dispatcher: an update has been handed on; without continuous updates the
  // next is asked for now, so that one request at most is outstanding.
  void HandedOn();
  // Main thread: the window was restored or maximised.
  void WholePicture();
  // Main thread: the window has a new size, which the framebuffer takes:
  // the server is asked for that desktop size, and continuous updates are
  // widened or narrowed to it.
  void Resized(vncclient::FramebufferSize size);

 private:
  void requestLocked(bool incremental);
  void enableContinuousLocked();

  vncclient::ClientConn& conn_;
  // Also over changes of the framebuffer's size: every message sent after
  // one covers the new size.
  std::mutex mu_;
  bool continuous_ = false;   // enabled after the server's confirmation
  bool wholeWanted_ = false;  // the next request is for the whole picture
  bool desktopSize_ = false;  // the server has sent its desktop layout
};
