// A stand-in for an outside program of the installation: it notes how it
// was started (arguments, working directory, environment, its process id) in
// a new folder under RECORD_DIR, which is named record-* only once it is
// whole, and ends, or, when RECORD_HOLD names its
// file, stays until it is killed.
//
// As ssh it listens on each "-L" forward's local port and reports it as
// ssh -v does, unless RECORD_FORWARDS is "never", and stays, as the
// forwards' ssh does. As the NX proxy it also notes its options file (the
// path that "options=" names in its display string) with the modes of the
// file and of its folder.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "file_text.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

void WriteList(const std::string& path, char** items, int count) {
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; count < 0 ? items[i] != nullptr : i < count; ++i) out << items[i] << '\0';
}

bool Recorded(const std::string& pid, const fs::path& dir) {
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string().starts_with("record-") &&
        FileText(entry.path() / "pid") == pid)
      return true;
  }
  return false;
}

// The parent of process `pid`, from /proc/pid/stat (after the command's
// closing parenthesis: state, then the parent's id).
pid_t ParentOf(const std::string& pid) {
  const std::string stat = FileText("/proc/" + pid + "/stat");
  const size_t end = stat.rfind(')');
  if (end == std::string::npos) return -1;
  char state;
  int parent = -1;
  return sscanf(stat.c_str() + end + 1, " %c %d", &state, &parent) == 2 ? parent : -1;
}

// Every other stand-in of the same launcher has noted its start. A child
// that still runs the launcher's program has not started its own yet.
bool SiblingsRecorded(const fs::path& dir) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const fs::path launcher = fs::read_symlink("/proc/" + std::to_string(getppid()) + "/exe");
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos || pid == std::to_string(getpid()))
      continue;
    std::error_code error;
    const fs::path program = fs::read_symlink(entry.path() / "exe", error);
    if (error || (program != self && program != launcher) || ParentOf(pid) != getppid()) continue;
    if (program == launcher || !Recorded(pid, dir)) return false;
  }
  return true;
}

// Listens on the local port of each "-L" forward (127.0.0.1:PORT:HOST:PORT)
// and reports it as ssh -v does; a port that ssh would refuse ends it as
// ssh ends.
void HoldForwards(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) != "-L") continue;
    const std::string forward = argv[i + 1];
    const size_t start = forward.find(':') + 1;
    const std::string port = forward.substr(start, forward.find(':', start) - start);
    const int number = std::stoi(port);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (number < 1 || number > 65535 ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
      fprintf(stderr, "Bad local forwarding specification '%s'\n", forward.c_str());
      exit(255);
    }
    fprintf(stderr, "debug1: Local forwarding listening on 127.0.0.1 port %s.\n", port.c_str());
  }
  fprintf(stderr, "debug1: Entering interactive session.\n");
}

void NoteOptionsFile(const std::string& folder, int argc, char** argv) {
  const std::string display = argc > 2 ? argv[2] : "";
  const size_t start = display.find("options=");
  if (start == std::string::npos) return;
  const std::string path = display.substr(start + 8, display.rfind(':') - start - 8);
  std::filesystem::copy_file(path, folder + "/options");
  struct stat file {
  }, parent{};
  stat(path.c_str(), &file);
  stat(std::filesystem::path(path).parent_path().c_str(), &parent);
  std::ofstream(folder + "/options-modes")
      << std::oct << (file.st_mode & 0777) << " " << (parent.st_mode & 0777);
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = getenv("RECORD_DIR");
  if (!dir) return 1;
  std::string folder = std::string(dir) + "/partial-XXXXXX";
  if (!mkdtemp(folder.data())) return 1;
  WriteList(folder + "/arguments", argv, argc);
  WriteList(folder + "/environment", environ, -1);
  std::ofstream(folder + "/cwd") << fs::current_path().string();
  std::ofstream(folder + "/pid") << getpid();
  const std::string name = fs::path(argv[0]).filename();
  if (name == "nxproxy") NoteOptionsFile(folder, argc, argv);
  const std::string record = std::string(dir) + "/record-" + folder.substr(folder.size() - 6);
  if (rename(folder.c_str(), record.c_str()) != 0) return 1;

  // The desktop program's end makes the launcher kill the session's other
  // programs at once: its stand-in stays until they have noted their starts.
  if (name == "panoview") {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!SiblingsRecorded(dir) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  const char* forwards = getenv("RECORD_FORWARDS");
  const bool silent = forwards && std::string(forwards) == "never";
  if (name == "ssh" && !silent) HoldForwards(argc, argv);
  const char* hold = getenv("RECORD_HOLD");
  if ((hold && name == hold) || name == "ssh") {
    for (;;) pause();
  }
  return 0;
}
