// A strategy that gets a desktop session for a signed-in user.
#pragma once

#include <wx/event.h>

#include <utility>

#include "service/records.h"

class SshTunnel;
class OpensshProcess;

// What a session may need beside its record: the tunnel thread of the libssh
// strategy or the ssh port forward's process; either or both null.
using ConnectionPair = std::pair<SshTunnel*, OpensshProcess*>;

class DesktopSession {
 public:
  // Asks for the session and queues EVT_SESSION_READY, then
  // EVT_SESSION_CONNECTED to `handler`. The caller takes over the pair.
  // Every failure is thrown as a text, before any event is queued.
  virtual std::pair<VaskNxSession, ConnectionPair> Connect(wxEvtHandler* handler,
                                                           const VaskNxServer& server,
                                                           const VaskNxLogin& login) = 0;

 protected:
  ~DesktopSession() = default;
};
