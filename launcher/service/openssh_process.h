// The ssh port forward that brings a desktop to a local port, started from
// the installation's OpenSSH program and watched until it ends.
#pragma once

#include <wx/event.h>
#include <wx/process.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Watches one ssh child and queues EVT_SESSION_FINISHED when it ends. It
// outlives its child: whoever holds it deletes it after that event.
class OpensshProcess final : public wxProcess {
 public:
  // Where the forward stands: ssh itself listens on the forward's local
  // port, or it has ended. Its lines never tell: the server's login banner
  // comes on the same stream and may say anything.
  enum class Progress { kWaiting, kListening, kEnded };

  // `localPort`: the port of the forward that ssh is to listen on.
  explicit OpensshProcess(wxEvtHandler* handler, int localPort = 0);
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

  // Reads at most `bytes` of what ssh has written so far, without waiting,
  // and looks at the forward's port.
  Progress ReadProgress(size_t bytes);
  // ssh's own account of a failure: its last line that is not a debug line.
  const std::string& Reason() const { return reason; }

  // Reads ssh's progress on the event loop until the forward listens, then
  // keeps it drained and calls `ready`. When ssh ends first or `limit` runs
  // out, the child is ended, the object deletes itself once the toolkit has
  // seen that end, and `failed` gets the text: it must forget this process
  // at once and may not run the event loop. Neither is called twice.
  void WatchForward(std::chrono::milliseconds limit, std::function<void()> ready,
                    std::function<void(const std::string&)> failed);

 private:
  struct PendingForward {
    std::chrono::steady_clock::time_point deadline;
    std::chrono::milliseconds limit;
    std::function<void()> ready;
    std::function<void(const std::string&)> failed;
  };

  void OnTimer(wxTimerEvent& event);
  void Drain();
  void WatchTurn();
  // Ends the watch; the caller calls the callback that it returns, last.
  std::function<void(const std::string&)> EndWatch();
  void TakeByte(char c);

  wxEvtHandler* handler;
  int localPort;
  bool abandoned = false;
  wxTimer drainTimer;
  std::optional<PendingForward> watch;
  std::string line;
  std::string reason;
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

// Starts `<installation folder>/openssh/ssh` for `forward`; the result
// reports to `handler` when ssh ends. A program that is missing or cannot
// start is thrown as a text.
OpensshProcess* StartSshForwardProcess(wxEvtHandler* handler, const SshForward& forward,
                                       const SshForwardSettings& settings);

// The same, then waits until it reports the listening forward. On failure
// (ssh ends first or the wait runs out) the child is ended and the failure
// thrown as a text.
OpensshProcess* StartSshForward(wxEvtHandler* handler, const SshForward& forward,
                                const SshForwardSettings& settings);
