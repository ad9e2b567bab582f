/*
 * Requests the desktop session over SSH, then starts the ssh program's port forward and waits
 * until it listens. Only after that does it queue the session-ready and connected events to
 * `handler`, and it returns the forward process as the second member of the pair.
 */
#include "service/openssh_desktop_session.h"

#include <memory>

#include "events/events.h"
#include "service/websock_desktop_session.h"

OpensshDesktopSession::OpensshDesktopSession(SshSessionSettings settings)
    : settings(std::move(settings)) {}

std::pair<VaskNxSession, ConnectionPair> OpensshDesktopSession::Connect(wxEvtHandler* handler,
                                                                        const VaskNxServer& server,
                                                                        const VaskNxLogin& login) {
  const VaskNxSession session = RequestSessionOverSsh(server, login, settings).session;
  // Both events are built before the forward starts; if StartSshForward throws, the unique_ptrs
  // free them and nothing is queued.
  std::unique_ptr<wxThreadEvent> ready(MakeThreadEvent(EVT_SESSION_READY, session));
  std::unique_ptr<wxThreadEvent> connected(MakeThreadEvent(EVT_SESSION_CONNECTED, login));
  OpensshProcess* forward =
      StartSshForward(handler, SessionForward(server, session), settings.Forward());
  wxQueueEvent(handler, ready.release());
  wxQueueEvent(handler, connected.release());
  return {session, ConnectionPair(nullptr, forward)};
}
