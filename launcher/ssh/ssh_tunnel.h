// The in-process port forward of the libssh session strategy: a thread that
// listens on a loopback port, announces the session, takes one local
// connection and copies it both ways through a forwarding channel of the SSH
// session that carried the session request.
#pragma once

#include <libssh/libssh.h>
#include <wx/event.h>

#include <cstdint>
#include <memory>
#include <string>

#include "service/records.h"
#include "service/worker.h"
#include "ssh/interruptible_socket.h"

class LibSshSession;

// Where a session's tunnel listens and what it forwards to: without tunnel
// mode 4000 above the desktop's port (as a 16-bit value) to the desktop
// itself; in tunnel mode the session's port to the host's SSH port.
struct TunnelRoute {
  uint16_t localPort;
  std::string remoteHost;
  uint16_t remotePort;
};
TunnelRoute TunnelRouteOf(const VaskNxSession& session);

// Reports, in order: EVT_SESSION_READY once the port listens, then
// EVT_SESSION_CONNECTED once a client is in, and as its last event either
// EVT_SESSION_FINISHED or EVT_SESSION_FAILED with the reason.
//
// The handler of the last event finds the ended tunnel with EndedTunnel and
// joins it, which returns at once. Until it runs, its creator's caller owns
// it.
class SshTunnel : public Worker {
 public:
  SshTunnel(wxEvtHandler* handler, std::shared_ptr<LibSshSession> sessionHolder,
            VaskNxSession session);
  ~SshTunnel() override;

  // Never waits. The wait for a client and the copying end at once (their
  // sockets are shut down), the attempts to open the forward at the next
  // one; the tunnel then ends with its last event.
  void RequestStop() override;

  // The tunnel whose end this event reports; null for an event that no
  // tunnel sent (a session request that failed).
  static SshTunnel* EndedTunnel(const wxThreadEvent& event);

 protected:
  ExitCode Entry() override;
  void OnExit() override;

 private:
  // Opens the forward, trying up to 11 times 1000 ms apart; on success
  // channels holds the channel and a null after it.
  bool OpenForwardChannel(uint16_t sourcePort, const std::string& remoteHost, uint16_t remotePort,
                          ssh_channel channels[2]);
  // Copies between the local connection and the channel until either ends
  // or a stop is requested.
  void Pump(int local, ssh_channel channels[2]);
  // Remembers the last event, which OnExit queues once all is closed.
  ExitCode End(wxEventType type, std::string text, ExitCode code);

  void PostEvent(wxEventType type, const VaskNxLogin& login);
  void PostEvent(wxEventType type, const VaskNxSession& session);

  wxEvtHandler* const handler;
  std::shared_ptr<LibSshSession> sessionHolder;
  const VaskNxSession session;
  // The listening socket, then the local connection.
  InterruptibleSocket waitingOn;
  wxEventType endType = wxEVT_NULL;
  std::string endText;
};
