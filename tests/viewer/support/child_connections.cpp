/*
 * Makes loopback connections in a forked child, optionally as the user nobody, and keeps them open
 * until the parent lets go. Two pipes order the steps. The child writes one byte on the ready pipe
 * once every connection is made, then blocks reading the hold pipe until End closes its write end.
 * End then reaps the child and keeps its exit status.
 */
#include "support/child_connections.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "support/tcp_sockets.h"

namespace testsupport {

namespace {

constexpr uid_t kNobody = 65534;
constexpr char kGreeting[] = "RFB 003.008\n";

// In the child: makes the plan's connections; its exit status on failure.
int connectAll(int port, const ChildConnections::Plan& plan, std::vector<int>& held) {
  // Raises the soft limit on descriptors to the hard one so that many open connections fit. The
  // group is dropped before the user, since after setuid the group could no longer be changed.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  if (plan.asNobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) return 2;
  for (int i = 0; i < plan.open; ++i) {
    held.push_back(ConnectLoopback(port));
    if (held.back() < 0) return 2;
  }
  if (!plan.closedOne) return 0;
  const int fd = ConnectLoopback(port);
  if (fd < 0 || send(fd, kGreeting, sizeof kGreeting - 1, 0) != sizeof kGreeting - 1) return 2;
  const int localPort = LocalPort(fd);
  close(fd);
  return WaitFinWait2(localPort, port) ? 0 : 3;
}

}  // namespace

ChildConnections::ChildConnections(int port, Plan plan) {
  int ready[2], hold[2];
  if (pipe(ready) != 0) return;
  if (pipe(hold) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    close(ready[0]);
    close(hold[1]);
    std::vector<int> held;
    const int failed = connectAll(port, plan, held);
    if (failed != 0) _exit(failed);
    (void)!write(ready[1], "r", 1);
    char c;
    (void)!read(hold[0], &c, 1);  // until the parent lets go
    _exit(0);
  }
  close(ready[1]);
  close(hold[0]);
  hold_ = hold[1];
  char c;
  // A child that fails exits without writing, so this read sees end of file and ready_ stays
  // false.
  ready_ = child_ > 0 && read(ready[0], &c, 1) == 1;
  close(ready[0]);
}

int ChildConnections::End() {
  if (hold_ != -1) close(hold_);
  hold_ = -1;
  if (child_ > 0 && status_ == -1) {
    int status = 0;
    waitpid(child_, &status, 0);
    // A child ended by a signal gives 128. status_ is kept, so later calls return it without
    // waiting again.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
  return status_;
}

ChildConnections::~ChildConnections() { End(); }

}  // namespace testsupport
