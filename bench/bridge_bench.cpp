// Times the WebSocket bridge's take of the viewer's connection behind open
// connections of another user (nobody) queued ahead of it. The bridge is held
// still (stopped) while they and then the viewer's connection are queued;
// the time runs from its release to the viewer's first relayed bytes. The
// floor: a bare listener, held and released likewise, that accepts and closes
// the same connections with no check and greets the last one.
//
//   bridge_bench [queued connections ...]   (as root; default 200 2000)
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/bridge_process.h"
#include "support/child_connections.h"
#include "support/local_conn.h"
#include "support/tcp_sockets.h"

using namespace std::chrono_literals;
using testsupport::ChildConnections;

namespace {

constexpr int kRuns = 3;
constexpr char kGreeting[] = "hello";

// A listener in a child process that takes `ahead` connections and closes
// them, then greets the next one.
class FloorProcess {
 public:
  explicit FloorProcess(int ahead) : fd_(testsupport::ListenLoopback(4096)) {
    child_ = fork();
    if (child_ == 0) {
      for (int i = 0; i < ahead; ++i) close(accept(fd_, nullptr, nullptr));
      const int last = accept(fd_, nullptr, nullptr);
      (void)!write(last, kGreeting, sizeof kGreeting - 1);
      for (;;) pause();
    }
  }
  ~FloorProcess() {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    close(fd_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(Port()); }
  int Port() const { return testsupport::LocalPort(fd_); }
  bool Hold() {
    int status = 0;
    return kill(child_, SIGSTOP) == 0 && waitpid(child_, &status, WUNTRACED) == child_ &&
           WIFSTOPPED(status);
  }
  void Release() { kill(child_, SIGCONT); }

 private:
  int fd_;
  pid_t child_ = -1;
};

// Seconds from the release of a held listener, with `ahead` connections of
// nobody's and then the viewer's queued, to the greeting's arrival; negative
// on failure.
template <class Listener>
double timeBehind(Listener& listener, int ahead) {
  if (listener.Address().empty() || !listener.Hold()) return -1;
  ChildConnections others(listener.Port(), {.asNobody = true, .open = ahead});
  if (!others.Ready()) return -1;
  testsupport::LocalConn viewer(listener.Address(), 30min);
  const auto start = std::chrono::steady_clock::now();
  listener.Release();
  if (viewer.ReadExact(sizeof kGreeting - 1) != kGreeting) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The median of kRuns, each with a listener of its own.
double medianOf(const std::function<double()>& run) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const double t = run();
    if (t < 0) {
      std::fprintf(stderr, "bridge_bench: a run failed\n");
      std::exit(1);
    }
    times.push_back(t);
  }
  return median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (geteuid() != 0) {
    std::fprintf(stderr, "bridge_bench: needs root to connect as the user nobody\n");
    return 77;
  }
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {200, 2000};
  std::printf("%8s %12s %12s %8s %14s\n", "queued", "bridge ms", "floor ms", "ratio",
              "per conn. us");
  for (const int n : counts) {
    const double bridge = medianOf([n] {
      testsupport::BridgeProcess b(kGreeting);
      return timeBehind(b, n);
    });
    const double floor = medianOf([n] {
      FloorProcess f(n);
      return timeBehind(f, n);
    });
    std::printf("%8d %12.1f %12.1f %8.1f %14.1f\n", n, bridge * 1e3, floor * 1e3, bridge / floor,
                (bridge - floor) / n * 1e6);
  }
  return 0;
}
