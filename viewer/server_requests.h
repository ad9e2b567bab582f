// The viewer's requests of the server beyond its input: pictures and the
// desktop size. Each goes only to a server that has shown it supports it,
// and each covers the server's desktop, never more.
#pragma once

#include <mutex>

#include "vncclient/client.h"
#include "vncclient/server_messages.h"

class ServerRequests {
 public:
  // With `debug`, an answer that refuses the viewer's desktop size is told.
  explicit ServerRequests(vncclient::ClientConn& conn, bool debug = false);

  // The first request, for the whole framebuffer.
  void First();
  // Dispatcher: the server has confirmed continuous updates.
  void ContinuousUpdatesConfirmed();
  // Dispatcher: notes what an update shows of the server, before it is
  // handed on. A new desktop size moves continuous updates to it; a desktop
  // that grew is asked for whole.
  void Noted(const vncclient::FramebufferUpdateMessage& update);
  // Dispatcher: an update has been handed on; without continuous updates the
  // next is asked for now, so that one request at most is outstanding.
  void HandedOn();
  // Main thread: the window was restored or maximised.
  void WholePicture();
  // Main thread: the window has a new size, and its picture too. The server
  // is asked for that desktop size, at once or, before it has sent its
  // desktop layout, with the layout; the desktop stays as the server says.
  // What the window shows of the desktop that it did not show before is
  // asked for whole.
  void Resized(vncclient::FramebufferSize window);

 private:
  void requestLocked(bool incremental);
  void enableContinuousLocked();
  void tellRefusal(uint16_t status) const;

  vncclient::ClientConn& conn_;
  const bool debug_;
  // Also over changes of the framebuffer's size: every message sent after
  // one covers the new size.
  std::mutex mu_;
  bool continuous_ = false;             // enabled after the server's confirmation
  bool wholeWanted_ = false;            // the next request is for the whole picture
  bool desktopSize_ = false;            // the server has sent its desktop layout
  vncclient::FramebufferSize desktop_;  // the server's, as last noted
  vncclient::FramebufferSize window_;   // the window's, as last resized
};
