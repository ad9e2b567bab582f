// The in-process port forward of the libssh session strategy: a detached
// thread that listens on a loopback port, announces the session, takes one
// local connection and copies it both ways through a forwarding channel of
// the SSH session that carried the session request.
#pragma once

#include <libssh/libssh.h>
#include <wx/event.h>
#include <wx/thread.h>

#include <cstdint>
#include <memory>
#include <string>

#include "service/records.h"

class LibSshSession;

// Where a session's tunnel listens and what it forwards to: without tunnel
// mode the desktop's port moved up by 4000 (as a 16-bit value) to the
// desktop itself; in tunnel mode the session's port to the host's SSH port.
struct TunnelRoute {
  uint16_t localPort;
  std::string remoteHost;
  uint16_t remotePort;
};
TunnelRoute TunnelRouteOf(const VaskNxSession& session);

class SshTunnel : public wxThread {
 public:
  // Not started: the creator's caller runs it, and owns it until then.
  SshTunnel(wxEvtHandler* handler, std::shared_ptr<LibSshSession> sessionHolder,
            VaskNxSession session);
  // Ends the SSH session when this holds the last reference to it.
  ~SshTunnel() override;

  // Asks a running tunnel to stop, without waiting. The tunnel deletes itself
  // right after its last event, which the application may handle later, so
  // the application's pointer can outlive the object: this leaves a tunnel
  // that is gone alone and reports no error for it.
  static wxThreadError RequestDelete(SshTunnel* tunnel);

 protected:
  ExitCode Entry() override;

 private:
  // Opens the forward, trying up to 11 times 1000 ms apart; on success
  // channels holds the channel and a null after it.
  bool OpenForwardChannel(uint16_t sourcePort, const std::string& remoteHost,
                          uint16_t remotePort, ssh_channel channels[2]);
  // Copies between the local connection and the channel until either ends
  // or a stop is requested.
  void Pump(int local, ssh_channel channels[2]);

  // Only through RequestDelete: a plain Delete could reach a deleted tunnel.
  using wxThread::Delete;

  void PostEvent(wxEventType type, const VaskNxLogin& login);
  void PostEvent(wxEventType type, const VaskNxSession& session);
  void PostEvent(wxEventType type, const std::string& text);

  wxEvtHandler* handler;
  std::shared_ptr<LibSshSession> sessionHolder;
  VaskNxSession session;
};
