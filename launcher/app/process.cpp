#include "app/process.h"

#include <cerrno>
#include <csignal>

VaskNxProcess::VaskNxProcess(wxEvtHandler* handler, wxEventType eventType)
    : wxProcess(nullptr, wxID_ANY), handler(handler), eventType(eventType) {}

VaskNxProcess::~VaskNxProcess() = default;

void VaskNxProcess::OnTerminate(int /*pid*/, int status) {
  exitStatus = status;
  ended = true;
  if (output) output->Drain();
  wxQueueEvent(handler, new wxCommandEvent(eventType, 0));
}

void VaskNxProcess::KillChild(wxKillFlags flags) {
  // A watcher whose start failed has no pid, and a kill of pid 0 would
  // reach the launcher's own group.
  const pid_t pid = static_cast<pid_t>(GetPid());
  if (pid <= 0 || ended) return;
  if (flags != wxKILL_CHILDREN) {
    kill(pid, SIGKILL);
    return;
  }
  // The child makes itself its group's leader only after the fork; until
  // then the group does not exist and the child itself is killed. Killed, it
  // starts nothing more, and whatever it did start in its new group meanwhile
  // the second group kill reaches.
  if (kill(-pid, SIGKILL) == 0 || errno != ESRCH) return;
  kill(pid, SIGKILL);
  kill(-pid, SIGKILL);
}

void VaskNxProcess::KeepOutput() {
  Redirect();
  output = std::make_unique<ChildOutput>(*this);
}

std::string VaskNxProcess::ErrorText() const { return output ? output->Errors() : std::string(); }
