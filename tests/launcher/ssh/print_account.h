// The home folder of a test account on the local sshd, seen from the test's
// side: it makes print folders and drops files into them the way a remote
// desktop would.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace printtest {

inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) throw std::runtime_error(std::string("missing environment ") + name);
  return value;
}

// Read as a whole: byte by byte, a document of 64 MiB took seconds in the
// sanitizer build.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

inline size_t CountLines(const std::filesystem::path& path, const std::string& part) {
  std::ifstream in(path);
  size_t count = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) ++count;
  return count;
}

// Bytes of every value, so that a lost or repeated chunk shows.
inline std::string Document(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xff);
  return bytes;
}

// One line of the process table.
struct ProcessEntry {
  long pid;
  long parent;
  char state;
  std::string name;
};

inline std::vector<ProcessEntry> Processes() {
  std::vector<ProcessEntry> processes;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line;
    std::getline(std::ifstream(entry.path() / "stat"), line);
    // "pid (name) state ppid ...", where the name may hold spaces.
    const size_t open = line.find('('), close = line.rfind(')');
    ProcessEntry process{std::stol(pid), 0, 0, {}};
    if (close == std::string::npos ||
        sscanf(line.c_str() + close + 1, " %c %ld", &process.state, &process.parent) != 2)
      continue;
    process.name = line.substr(open + 1, close - open - 1);
    processes.push_back(process);
  }
  return processes;
}

// Ends every connection that the private sshd (SSHD_DIR) serves now, as a
// restart of the server or a broken network would: the processes that serve
// them are killed, and the server itself listens on. Returns how many, once
// they are gone (their connections closed) or 10 s have passed.
inline size_t DropSshConnections() {
  long server = 0;
  std::ifstream(std::filesystem::path(Env("SSHD_DIR")) / "sshd.pid") >> server;
  if (server <= 0) throw std::runtime_error("no pid of the private sshd");
  std::map<long, long> parents;
  for (const ProcessEntry& process : Processes()) parents[process.pid] = process.parent;
  std::vector<long> killed;
  for (const auto& [pid, parent] : parents) {
    long above = parent;
    while (above > 1 && above != server) above = parents.contains(above) ? parents[above] : 0;
    if (above == server && kill(pid, SIGKILL) == 0) killed.push_back(pid);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const auto alive = [&] {
    for (const ProcessEntry& process : Processes()) {
      if (process.state != 'Z' &&
          std::find(killed.begin(), killed.end(), process.pid) != killed.end())
        return true;
    }
    return false;
  };
  while (alive() && std::chrono::steady_clock::now() < deadline) usleep(10000);
  return killed.size();
}

class PrintAccount {
 public:
  explicit PrintAccount(std::string name) : name(std::move(name)) {
    const passwd* entry = getpwnam(this->name.c_str());
    if (!entry) throw std::runtime_error("no account " + this->name);
    uid = entry->pw_uid;
    gid = entry->pw_gid;
    home = entry->pw_dir;
  }

  const std::string& Name() const { return name; }
  std::filesystem::path FirstFolder() const { return home / ".vaskprinting"; }
  std::filesystem::path SecondFolder() const { return home / name / ".vaskprinting"; }

  // Removes both print folders and everything in them.
  void Clear() const {
    std::filesystem::remove_all(FirstFolder());
    std::filesystem::remove_all(home / name);
  }

  // Makes the folder (and the ones above it inside the home), owned by the
  // account unless `owned` is false: then the account may read but not delete.
  void MakeFolder(const std::filesystem::path& folder, bool owned = true) const {
    std::filesystem::create_directories(folder);
    for (auto path = folder; path != home; path = path.parent_path()) Own(path);
    if (!owned && chown(folder.c_str(), 0, 0) != 0) throw std::runtime_error("chown failed");
  }

  void Own(const std::filesystem::path& path) const {
    if (chown(path.c_str(), uid, gid) != 0) throw std::runtime_error("chown failed");
  }

  // Writes the file whole outside the print folders, then moves it in, so
  // that it appears complete.
  void Drop(const std::filesystem::path& file, const std::string& bytes) const {
    auto hidden = home / ("." + file.filename().string() + ".part");
    std::ofstream(hidden, std::ios::binary) << bytes;
    Own(hidden);
    std::filesystem::rename(hidden, file);
  }

 private:
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::filesystem::path home;
};

}  // namespace printtest
