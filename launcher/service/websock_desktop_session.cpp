/*
 * Implements the HTTPS session strategy. Request posts the JSON request to the web proxy and
 * parses the reply. Open and OpenWatched then start an ssh port forward when the session does not
 * use the WebSocket path, and they queue EVT_SESSION_READY and EVT_SESSION_CONNECTED. Connect
 * chains Request and Open. Statuses other than 200 become fixed texts. The returned
 * ConnectionPair's first member is always null here; its second is the forward or null.
 */
#include "service/websock_desktop_session.h"

#include "events/events.h"
#include "platform/resources.h"
#include "service/session_messages.h"

namespace {

// Maps a few HTTP statuses; any other, 0 included, gives the generic text.
std::string StatusFailure(long status) {
  switch (status) {
    case 404:
      return "Bad request";
    case 403:
      return "Server authentication failed";
    case 504:
      return "Timeout connecting to server";
    case 503:
      return "Error connecting to server";
    case 500:
      return "Server connection failed";
    default:
      return "An error has occurred";
  }
}

}  // namespace

SshForward SessionForward(const VaskNxServer& server, const VaskNxSession& session) {
  // Example: session port 5000 in tunnel mode forwards local 5000 to the desktop's 22; otherwise
  // local 9000 goes to the desktop's 5000. ssh itself logs in at the server's host and port.
  const int port = session.GetPort();
  const bool tunnel = session.GetTunnelMode();
  return SshForward{.sshHost = server.GetHost(),
                    .sshPort = server.GetPort(),
                    .localPort = tunnel ? port : port + 4000,
                    .desktopHost = session.GetHost(),
                    .desktopPort = tunnel ? 22 : port};
}

SshForwardSettings WebsockSessionSettings::InstallationForwardSettings() {
  // The forward's wait is left to SshForwardSettings' own default.
  return SshForwardSettings{.installationFolder = InstallationFolder(),
                            .knownHostsFile = KnownHostsPath(),
                            .forwardKeyFile = ForwardKeyPath()};
}

WebsockDesktopSession::WebsockDesktopSession(WebsockSessionSettings settings)
    : settings(std::move(settings)) {}

std::string WebsockDesktopSession::Post(const std::string& url, const std::string& body) {
  HttpsRequest request(
      url, {.setVerifyOptions = true, .caBundle = settings.caBundle, .limits = settings.limits});
  request.SetPostBody(body);
  const long status = request.Perform();
  // StatusFailure returns a std::string, so the failure is thrown as a text.
  if (status != 200) throw StatusFailure(status);
  return request.Response();
}

std::pair<VaskNxSession, ConnectionPair> WebsockDesktopSession::Connect(wxEvtHandler* handler,
                                                                        const VaskNxServer& server,
                                                                        const VaskNxLogin& login) {
  // Request throws before anything starts, so a failed request queues no event.
  const VaskNxSession session = Request(server, login);
  return {session, Open(handler, server, session)};
}

VaskNxSession WebsockDesktopSession::Request(const VaskNxServer& server, const VaskNxLogin& login) {
  const std::string request = SessionRequestText(login, true);
  // The path uses the server's ip, not its host name, and a fixed port segment.
  const std::string url =
      "https://" + settings.webProxyHost + "/session/https/" + server.GetIp() + "/" + "9997";
  return ParseSessionReply(Post(url, request), server, login, ReplyHost::kServerIpWhenWebsock);
}

namespace {

void QueueSessionEvents(wxEvtHandler* handler, const VaskNxSession& session) {
  // Ready is queued before connected; the second carries only the login.
  wxQueueEvent(handler, MakeThreadEvent(EVT_SESSION_READY, session));
  wxQueueEvent(handler, MakeThreadEvent(EVT_SESSION_CONNECTED, session.GetLogin()));
}

}  // namespace

ConnectionPair WebsockDesktopSession::Open(wxEvtHandler* handler, const VaskNxServer& server,
                                           const VaskNxSession& session) {
  OpensshProcess* forward = nullptr;
  // The forward starts before any event, so a throw from StartSshForward leaves nothing queued.
  if (!session.IsWebsock())
    forward = StartSshForward(handler, SessionForward(server, session), settings.forward);
  QueueSessionEvents(handler, session);
  return ConnectionPair(nullptr, forward);
}

ConnectionPair WebsockDesktopSession::OpenWatched(wxEvtHandler* handler, const VaskNxServer& server,
                                                  const VaskNxSession& session,
                                                  std::function<void()> opened,
                                                  std::function<void(const std::string&)> failed) {
  if (session.IsWebsock()) {
    QueueSessionEvents(handler, session);
    // No forward: `opened` runs before this returns.
    opened();
    return ConnectionPair(nullptr, nullptr);
  }
  OpensshProcess* forward =
      StartSshForwardProcess(handler, SessionForward(server, session), settings.forward);
  // The events and `opened` wait until the forward listens; a failure goes to `failed` instead.
  forward->WatchForward(
      settings.forward.wait,
      [handler, session, opened = std::move(opened)] {
        QueueSessionEvents(handler, session);
        opened();
      },
      std::move(failed));
  return ConnectionPair(nullptr, forward);
}
