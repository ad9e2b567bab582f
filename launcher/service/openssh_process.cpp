/*
 * Starts the installation's ssh with a local forward and watches it. StartSshForward waits for
 * readiness in a blocking loop with 10 ms sleeps, while WatchForward does the same on the event
 * loop through drainTimer ticks and calls `ready` or `failed` exactly once. Readiness is judged
 * only by the child listening on the local loopback port; ssh's error stream only supplies the
 * failure reason. After readiness the same timer just drains the output, and OnTerminate either
 * reports the end to `handler` or, for an abandoned process, deletes the object.
 */
#include "service/openssh_process.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stream.h>
#include <wx/utils.h>

#include "events/events.h"
#include "platform/ends_with_launcher.h"
#include "platform/listening_sockets.h"
#include "service/ssh_options.h"
#include "service/ssh_progress.h"

using namespace ssh_progress;

namespace {

// Whole seconds, truncated: 30000 ms gives "30" and 1500 ms gives "1".
std::string TimedOut(std::chrono::milliseconds limit) {
  return "The ssh port forward was not ready after " + std::to_string(limit.count() / 1000) +
         " seconds";
}

std::string Ended(const std::string& reason) {
  std::string text = "The ssh port forward ended before it was ready";
  if (!reason.empty()) text += ": " + reason;
  return text;
}

}  // namespace

OpensshProcess::OpensshProcess(wxEvtHandler* handler, int localPort)
    : wxProcess(nullptr, -1), handler(handler), localPort(localPort), drainTimer(this) {
  Bind(wxEVT_TIMER, &OpensshProcess::OnTimer, this, drainTimer.GetId());
}

void OpensshProcess::OnTerminate(int, int) {
  drainTimer.Stop();
  // A watch that is still set means ssh ended before the forward listened: read its last lines for
  // a reason, mark the object abandoned, and call `failed` last.
  if (watch) {
    // What ssh said last may tell why.
    ReadProgress(kReadPerTurn);
    abandoned = true;
    EndWatch()(Ended(reason));
  }
  // An abandoned process is reported to no one and frees itself here.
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

// Kills only when a child was started; the later OnTerminate does the deletion.
void OpensshProcess::Abandon() {
  abandoned = true;
  if (GetPid() > 0) wxProcess::Kill(GetPid(), wxSIGKILL);
}

void OpensshProcess::KeepDrained() { drainTimer.Start(kTurnMs); }

void OpensshProcess::WatchForward(std::chrono::milliseconds limit, std::function<void()> ready,
                                  std::function<void(const std::string&)> failed) {
  // Replaces any watch already set.
  watch = PendingForward{.deadline = std::chrono::steady_clock::now() + limit,
                         .limit = limit,
                         .ready = std::move(ready),
                         .failed = std::move(failed)};
  drainTimer.Start(kTurnMs);
}

// One timer serves both phases: while a watch is set, each tick checks progress; after that, each
// tick only drains.
void OpensshProcess::OnTimer(wxTimerEvent&) {
  if (watch) {
    WatchTurn();
  } else {
    Drain();
  }
}

// At most 16 KiB a stream a look (far more than ssh writes), so that a
// flood cannot hold the loop.
void OpensshProcess::Drain() {
  for (wxInputStream* stream : {GetErrorStream(), GetInputStream()}) {
    // The cap counts single bytes read with GetC; a read that yields nothing ends that stream's
    // share of this tick.
    for (int taken = 0; stream && taken < 16384 && stream->CanRead(); ++taken) {
      stream->GetC();
      if (stream->LastRead() == 0) break;
    }
  }
}

// Listening is checked before the deadline, so a forward that is found listening on the last tick
// still counts as ready.
void OpensshProcess::WatchTurn() {
  const Progress progress = ReadProgress(kReadPerTurn);
  if (progress == Progress::kListening) {
    // The callback is moved out and the watch reset before it is called, so later ticks only
    // drain.
    const std::function<void()> ready = std::move(watch->ready);
    watch.reset();
    ready();
  } else if (progress == Progress::kEnded) {
    Abandon();
    EndWatch()(Ended(reason));
  } else if (std::chrono::steady_clock::now() >= watch->deadline) {
    // The text is built before Abandon and EndWatch, because EndWatch resets `watch` and with it
    // `limit`.
    const std::string text = TimedOut(watch->limit);
    Abandon();
    EndWatch()(text);
  }
}

std::function<void(const std::string&)> OpensshProcess::EndWatch() {
  std::function<void(const std::string&)> failed = std::move(watch->failed);
  watch.reset();
  return failed;
}

// Reads in 4096-byte chunks until `bytes` is reached, so 5000 allows two reads of up to 8192 bytes
// in all.
OpensshProcess::Progress OpensshProcess::ReadProgress(size_t bytes) {
  wxInputStream& errors = *GetErrorStream();
  char buffer[4096];
  for (size_t taken = 0; taken < bytes; taken += sizeof buffer) {
    // No data now without end-of-file means ssh is quiet: stop looking rather than wait.
    if (!errors.CanRead()) {
      if (errors.Eof()) return Progress::kEnded;
      break;
    }
    const size_t read = errors.Read(buffer, sizeof buffer).LastRead();
    if (read == 0) return Progress::kEnded;
    for (size_t i = 0; i < read; ++i) TakeByte(buffer[i]);
  }
  // The port is checked on every look, even one that read text.
  return LoopbackListeningPorts(GetPid()).contains(localPort) ? Progress::kListening
                                                              : Progress::kWaiting;
}

// Characters past kLongestLine are dropped until the next newline.
void OpensshProcess::TakeByte(char c) {
  if (c != '\n') {
    if (line.size() < kLongestLine) line += c;
    return;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // `reason` keeps the last non-empty line that does not start with "debug".
  if (!line.empty() && !line.starts_with("debug")) reason = line;
  line.clear();
}

std::vector<std::string> SshForwardCommand(const std::string& program, const SshForward& forward,
                                           const SshForwardSettings& settings) {
  std::vector<std::string> command = {program};
  // The pinned options come first, followed by this forward's port, account and tunnel.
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

OpensshProcess* StartSshForwardProcess(wxEvtHandler* handler, const SshForward& forward,
                                       const SshForwardSettings& settings) {
  // The child gets a copy of this environment without the variable named by kSshAgentVariable, and
  // runs in the openssh folder.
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
  // The pointers point into `command`, which outlives the wxExecute call.
  std::vector<const char*> argv;
  for (const std::string& argument : command) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  auto* process = new OpensshProcess(handler, forward.localPort);
  // Redirect must come before wxExecute so that the error stream exists for ReadProgress to read.
  process->Redirect();
  const EndsWithLauncher endsWithLauncher;
  if (wxExecute(argv.data(), wxEXEC_ASYNC | wxEXEC_HIDE_CONSOLE, process, &environment) <= 0) {
    // No child was started, so no OnTerminate will delete the object; it is deleted here.
    delete process;
    throw std::string("The ssh port forward cannot be started");
  }
  return process;
}

OpensshProcess* StartSshForward(wxEvtHandler* handler, const SshForward& forward,
                                const SshForwardSettings& settings) {
  OpensshProcess* process = StartSshForwardProcess(handler, forward, settings);
  const auto deadline = std::chrono::steady_clock::now() + settings.wait;
  auto progress = OpensshProcess::Progress::kWaiting;
  while (progress == OpensshProcess::Progress::kWaiting &&
         std::chrono::steady_clock::now() < deadline) {
    progress = process->ReadProgress(kReadPerTurn);
    // Sleeps 10 ms only while nothing has been decided.
    if (progress == OpensshProcess::Progress::kWaiting) wxMilliSleep(10);
  }
  if (progress != OpensshProcess::Progress::kListening) {
    // The text is taken before Abandon, which may let the object delete itself later.
    const std::string text = progress == OpensshProcess::Progress::kEnded ? Ended(process->Reason())
                                                                          : TimedOut(settings.wait);
    process->Abandon();
    throw text;
  }
  // From here on the timer only drains, so ssh's -v output cannot fill the pipe.
  process->KeepDrained();
  return process;
}
