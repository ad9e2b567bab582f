// The session strategy that the launcher uses: the web proxy's session
// request over HTTPS, and an ssh port forward when the desktop is not
// reached through the proxy's WebSocket path.
#pragma once

#include <functional>
#include <string>

#include "service/desktop_session.h"
#include "service/https_request.h"
#include "service/openssh_process.h"

// Where the strategy finds the service and the installation's ssh files.
struct WebsockSessionSettings {
  std::string webProxyHost = PELLUCARD_WEBPROXY_HOST;  // host[:port]
  std::string caBundle = kDefaultCaBundle;
  HttpsLimits limits = {};
  SshForwardSettings forward = InstallationForwardSettings();

  static SshForwardSettings InstallationForwardSettings();
};

// The forward that a session without the WebSocket path needs: in tunnel
// mode the session's port to the desktop host's SSH port, otherwise 4000
// above the session's port to the session's port.
SshForward SessionForward(const VaskNxServer& server, const VaskNxSession& session);

class WebsockDesktopSession final : public DesktopSession {
 public:
  explicit WebsockDesktopSession(WebsockSessionSettings settings = {});

  // Request, then Open, in one go.
  std::pair<VaskNxSession, ConnectionPair> Connect(wxEvtHandler* handler,
                                                   const VaskNxServer& server,
                                                   const VaskNxLogin& login) override;

  // The web proxy's session for `login` on `server`; safe on any thread.
  // Every failure is thrown as a text.
  VaskNxSession Request(const VaskNxServer& server, const VaskNxLogin& login);
  // Starts the ssh port forward that `session` needs, if any, then queues
  // EVT_SESSION_READY and EVT_SESSION_CONNECTED. Main thread only; a failure
  // is thrown as a text before any event is queued.
  ConnectionPair Open(wxEvtHandler* handler, const VaskNxServer& server,
                      const VaskNxSession& session);
  // The same without holding the main thread: returns once ssh has started,
  // and queues the two events, then calls `opened`, once the forward listens
  // (at once without a forward). A program that cannot start is thrown as a
  // text; a forward that fails later goes to `failed` (see
  // OpensshProcess::WatchForward), and then no event is queued.
  ConnectionPair OpenWatched(wxEvtHandler* handler, const VaskNxServer& server,
                             const VaskNxSession& session, std::function<void()> opened,
                             std::function<void(const std::string&)> failed);

  // POSTs `body` to `url`; the response text of a status-200 reply. Every
  // failure is thrown as a text.
  std::string Post(const std::string& url, const std::string& body);

 private:
  WebsockSessionSettings settings;
};
