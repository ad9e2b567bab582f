#include "service/openssh_process.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stream.h>
#include <wx/utils.h>

#include "events/events.h"
#include "service/ssh_options.h"

namespace {

constexpr std::string_view kListening = "debug1: Local forwarding listening on 127.0.0.1 port";
// ssh reports the listening forward before it binds; it enters its session
// only after the bind, and with ExitOnForwardFailure never after a failed one.
constexpr std::string_view kSession = "debug1: Entering interactive session.";
// Longer lines are cut: ssh's own lines are short, and the server's banner
// is not to grow the launcher without bound.
constexpr size_t kLongestLine = 4096;

enum class Wait { kListening, kEnded, kTimedOut };

// Reads ssh's progress until the forward listens, ssh ends or time runs
// out. `reason` gets the last line that is not a debug line (ssh's own
// account of a failure).
Wait WaitForListening(wxInputStream& errors, std::chrono::milliseconds limit, std::string& reason) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string line;
  bool listening = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!errors.CanRead()) {
      if (errors.Eof()) return Wait::kEnded;
      wxMilliSleep(10);
      continue;
    }
    const int c = errors.GetC();
    if (errors.LastRead() == 0) return Wait::kEnded;
    if (c != '\n') {
      if (line.size() < kLongestLine) line += static_cast<char>(c);
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    listening = listening || line.starts_with(kListening);
    if (listening && line.starts_with(kSession)) return Wait::kListening;
    if (!line.empty() && !line.starts_with("debug")) reason = line;
    line.clear();
  }
  return Wait::kTimedOut;
}

std::string Failure(Wait wait, std::chrono::milliseconds limit, const std::string& reason) {
  if (wait == Wait::kTimedOut) {
    return "The ssh port forward was not ready after " + std::to_string(limit.count() / 1000) +
           " seconds";
  }
  std::string text = "The ssh port forward ended before it was ready";
  if (!reason.empty()) text += ": " + reason;
  return text;
}

}  // namespace

OpensshProcess::OpensshProcess(wxEvtHandler* handler)
    : wxProcess(nullptr, -1), handler(handler), drainTimer(this) {
  Bind(wxEVT_TIMER, &OpensshProcess::Drain, this, drainTimer.GetId());
}

void OpensshProcess::OnTerminate(int, int) {
  drainTimer.Stop();
  if (abandoned) {
    delete this;
    return;
  }
  PostEvent(EVT_SESSION_FINISHED, "Tunnel connection finished");
}

void OpensshProcess::PostEvent(wxEventType type, const std::string& text) {
  wxThreadEvent* event = MakeThreadEvent(type, text);
  // The handler frees the process that ended, and only that one.
  event->SetEventObject(this);
  wxQueueEvent(handler, event);
}

void OpensshProcess::Abandon() {
  abandoned = true;
  if (GetPid() > 0) wxProcess::Kill(GetPid(), wxSIGKILL);
}

void OpensshProcess::KeepDrained() { drainTimer.Start(50); }

// At most 16 KiB a stream a look (far more than ssh writes), so that a
// flood cannot hold the loop.
void OpensshProcess::Drain(wxTimerEvent&) {
  for (wxInputStream* stream : {GetErrorStream(), GetInputStream()}) {
    for (int taken = 0; stream && taken < 16384 && stream->CanRead(); ++taken) {
      stream->GetC();
      if (stream->LastRead() == 0) break;
    }
  }
}

std::vector<std::string> SshForwardCommand(const std::string& program, const SshForward& forward,
                                           const SshForwardSettings& settings) {
  std::vector<std::string> command = {program};
  for (std::string& option : PinnedSshOptions(settings.knownHostsFile, settings.forwardKeyFile)) {
    command.push_back(std::move(option));
  }
  // Bound to 127.0.0.1 alone, a local port that another listener holds
  // fails the forward; bound to "localhost", ssh would settle for ::1. The
  // host names come from the service's replies: "--" keeps one that starts
  // with "-" from being read as an option.
  command.insert(command.end(),
                 {"-p", std::to_string(forward.sshPort), "-v", "-l", "vasknx", "-L",
                  "127.0.0.1:" + std::to_string(forward.localPort) + ":" + forward.desktopHost +
                      ":" + std::to_string(forward.desktopPort),
                  "--", forward.sshHost});
  return command;
}

OpensshProcess* StartSshForward(wxEvtHandler* handler, const SshForward& forward,
                                const SshForwardSettings& settings) {
  wxExecuteEnv environment;
  wxGetEnvMap(&environment.env);
  environment.env.erase(kSshAgentVariable);
  environment.cwd = wxString::FromUTF8(settings.installationFolder) + "/openssh";
  const wxString program = environment.cwd + "/ssh";
  if (!wxFileName::IsFileExecutable(program)) {
    throw "The ssh program is missing: " + program.utf8_string();
  }
  const std::vector<std::string> command =
      SshForwardCommand(program.utf8_string(), forward, settings);
  std::vector<const char*> argv;
  for (const std::string& argument : command) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  auto* process = new OpensshProcess(handler);
  process->Redirect();
  if (wxExecute(argv.data(), wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE, process, &environment) <= 0) {
    delete process;
    throw std::string("The ssh port forward cannot be started");
  }
  std::string reason;
  const Wait wait = WaitForListening(*process->GetErrorStream(), settings.wait, reason);
  if (wait != Wait::kListening) {
    process->Abandon();
    throw Failure(wait, settings.wait, reason);
  }
  process->KeepDrained();
  return process;
}
