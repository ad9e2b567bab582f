/*
 * Asks the service for the desktop over SSH, then hands that same SSH session to a new SshTunnel
 * bound to `handler`, which the caller receives as the first member of the ConnectionPair.
 */
#include "service/libssh_desktop_session.h"

#include "ssh/ssh_tunnel.h"

LibsshDesktopSession::LibsshDesktopSession(SshSessionSettings settings)
    : settings(std::move(settings)) {}

std::pair<VaskNxSession, ConnectionPair> LibsshDesktopSession::Connect(wxEvtHandler* handler,
                                                                       const VaskNxServer& server,
                                                                       const VaskNxLogin& login) {
  SshSessionReply reply = RequestSessionOverSsh(server, login, settings);
  // `reply.ssh` is moved, so the tunnel carries on over the connection that made the request.
  auto* tunnel = new SshTunnel(handler, std::move(reply.ssh), reply.session);
  return {reply.session, ConnectionPair(tunnel, nullptr)};
}
