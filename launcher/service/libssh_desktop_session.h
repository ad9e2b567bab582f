// The session strategy that asks for the desktop over an SSH shell channel
// and brings the desktop's port here through the in-process tunnel thread on
// that same SSH session.
#pragma once

#include "service/desktop_session.h"
#include "service/ssh_session_request.h"

class LibsshDesktopSession final : public DesktopSession {
 public:
  explicit LibsshDesktopSession(SshSessionSettings settings = SshSessionSettings::Installation());

  // Queues no event itself: the returned tunnel, which the caller runs,
  // announces the session once it listens.
  std::pair<VaskNxSession, ConnectionPair> Connect(wxEvtHandler* handler,
                                                   const VaskNxServer& server,
                                                   const VaskNxLogin& login) override;

 private:
  SshSessionSettings settings;
};
