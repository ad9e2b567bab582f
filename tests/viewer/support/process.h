// Outside programs for tests: started from an argument list in a process
// group of their own, output kept in a log file, stopped on destruction.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

class Process {
 public:
  // Starts argv[0] (looked up on PATH). extraFd, when not -1, is given to the
  // child as descriptor 3.
  Process(std::vector<std::string> argv, std::string logFile, int extraFd = -1);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // Waits up to limit for the process to end; its exit status, or -1 when it
  // still runs (or died by a signal).
  int Wait(std::chrono::milliseconds limit);
  // Sends SIGTERM to the process group without waiting.
  void Terminate();
  // Ends the process group: SIGTERM, then SIGKILL after a second.
  void Stop();
  std::string Log() const;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  std::string logFile_;
};

// Runs a program to its end (bounded by limit) and returns its exit status.
int Run(std::vector<std::string> argv, const std::string& logFile,
        std::chrono::milliseconds limit = std::chrono::seconds(30));

// A TCP port on 127.0.0.1 that nothing listens on now.
int FreePort();
// Waits until something accepts connections on 127.0.0.1:port.
bool WaitPort(int port, std::chrono::milliseconds limit = std::chrono::seconds(10));

// A fresh folder under the temporary folder, removed on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace testsupport
