// The ssh port forward that brings a desktop to a local port, started from
// the installation's OpenSSH program and watched until it ends.
#pragma once

#include <wx/event.h>
#include <wx/process.h>
#include <wx/timer.h>

#include <chrono>
#include <string>
#include <vector>

// Watches one ssh child and queues EVT_SESSION_FINISHED when it ends. It
// outlives its child: whoever holds it deletes it after that event.
class OpensshProcess final : public wxProcess {
 public:
  explicit OpensshProcess(wxEvtHandler* handler);
  ~OpensshProcess() override = default;

  void OnTerminate(int pid, int status) override;
  // Queues the thread event with `text`; its event object is this process.
  void PostEvent(wxEventType type, const std::string& text);

  // Ends the child and lets the object delete itself once the toolkit has
  // seen the end, without reporting it: for a forward that never became ready.
  void Abandon();

  // Reads and drops what ssh writes from now on, on the event loop: with
  // -v it never stops writing, and a full pipe would stop it.
  void KeepDrained();

 private:
  void Drain(wxTimerEvent& event);

  wxEvtHandler* handler;
  bool abandoned = false;
  wxTimer drainTimer;
};

// One forward: local port on 127.0.0.1 to desktop host and port, through the
// SSH server `sshHost`:`sshPort` as the fixed account.
struct SshForward {
  std::string sshHost;
  uint16_t sshPort = 22;
  int localPort = 0;
  std::string desktopHost;
  int desktopPort = 0;
};

// The programs, the files and the patience of the forward.
struct SshForwardSettings {
  std::string installationFolder;  // holds openssh/ssh
  std::string knownHostsFile;
  std::string forwardKeyFile;
  std::chrono::milliseconds wait = std::chrono::seconds(30);
};

// The argument list of the forward's ssh program `program`.
std::vector<std::string> SshForwardCommand(const std::string& program, const SshForward& forward,
                                           const SshForwardSettings& settings);

// Starts `<installation folder>/openssh/ssh` for `forward` and waits until it reports the
// listening forward. The result reports to `handler` when ssh ends. On
// failure (ssh ends first or the wait runs out) the child is ended and the
// failure thrown as a text.
OpensshProcess* StartSshForward(wxEvtHandler* handler, const SshForward& forward,
                                const SshForwardSettings& settings);
