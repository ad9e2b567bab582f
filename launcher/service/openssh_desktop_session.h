// The session strategy that asks for the desktop over an SSH shell channel
// and then brings the desktop's port here with the ssh program's forward.
#pragma once

#include "service/desktop_session.h"
#include "service/ssh_session_request.h"

class OpensshDesktopSession final : public DesktopSession {
 public:
  explicit OpensshDesktopSession(SshSessionSettings settings = SshSessionSettings::Installation());

  // Returns once ssh reports the listening forward (or fails after the
  // settings' wait, with the child ended); the request's SSH session ends here.
  std::pair<VaskNxSession, ConnectionPair> Connect(wxEvtHandler* handler,
                                                   const VaskNxServer& server,
                                                   const VaskNxLogin& login) override;

 private:
  SshSessionSettings settings;
};
