/*
 * Runs a WebSocket bridge and a WebSocket endpoint together in a forked child, and reads what the
 * child reports over a pipe, one line per report. The constructor blocks until the first line, the
 * bridge's address, or until the child ends. Later lines are the first message from the viewer or
 * an abort text, and FirstMessageUp reads them. Hold and Release stop and resume the child with
 * SIGSTOP and SIGCONT, and the destructor kills and reaps it.
 */
#include "support/bridge_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bridge/ws_bridge.h"
#include "support/ws_endpoint.h"

namespace testsupport {

using namespace std::chrono_literals;

namespace {

// One line as one write, so that the bridge's thread and the endpoint's
// never mix theirs.
void report(int fd, const std::string& text) {
  const std::string line = text + "\n";
  (void)!write(fd, line.data(), line.size());
}

// Runs only in the child and never returns. When the bridge does not open it exits with status 2,
// which closes the pipe, so the parent reads no address.
[[noreturn]] void runBridge(int reports, const std::string& greeting) {
  WsEndpoint ep({}, [&](ServerSide& s) {
    s.Send(greeting, false);
    const auto m = s.Read();
    report(reports, m ? m->payload : "the viewer ended");
  });
  auto bridge =
      WsBridge::Open(ep.Url(), "", WsBridge::AbortFn([reports](const vncclient::Error& e) {
                       report(reports, "abort: " + e.text);
                     }));
  if (!bridge) _exit(2);
  report(reports, (*bridge)->Address());
  for (;;) pause();  // until killed
}

// The next line from fd, read within limit (none: until the writer ends).
std::optional<std::string> readLine(int fd, std::optional<std::chrono::milliseconds> limit) {
  // Reading one byte at a time leaves anything after the newline in the pipe for the next call.
  // With a limit of 500ms, each poll waits only for what is left of those 500ms, and a partial
  // line is dropped on time-out.
  const auto deadline = std::chrono::steady_clock::now() + limit.value_or(0ms);
  std::string line;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    char c;
    if ((limit && left.count() <= 0) ||
        poll(&p, 1, limit ? static_cast<int>(left.count()) : -1) != 1 || read(fd, &c, 1) != 1) {
      return std::nullopt;
    }
    if (c == '\n') return line;
    line += c;
  }
}

}  // namespace

BridgeProcess::BridgeProcess(const std::string& greeting) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  child_ = fork();
  if (child_ == 0) {
    close(pipeFds[0]);
    runBridge(pipeFds[1], greeting);
  }
  close(pipeFds[1]);
  reports_ = pipeFds[0];
  // The child either reports or ends: its dial has a limit of its own.
  if (child_ > 0) address_ = readLine(reports_, std::nullopt).value_or("");
}

BridgeProcess::~BridgeProcess() {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  if (reports_ != -1) close(reports_);
}

int BridgeProcess::Port() const { return std::stoi(address_.substr(address_.find(':') + 1)); }

bool BridgeProcess::Hold() {
  int status = 0;
  return kill(child_, SIGSTOP) == 0 && waitpid(child_, &status, WUNTRACED) == child_ &&
         WIFSTOPPED(status);
}

void BridgeProcess::Release() { kill(child_, SIGCONT); }

std::optional<std::string> BridgeProcess::FirstMessageUp(std::chrono::milliseconds limit) {
  return readLine(reports_, limit);
}

}  // namespace testsupport
