#include "platform/listening_sockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace {

constexpr char kListenState[] = "0A";

// The inodes of the sockets among the process's open files.
std::set<unsigned long> SocketInodes(const std::string& proc) {
  std::set<unsigned long> inodes;
  DIR* fds = opendir((proc + "/fd").c_str());
  if (!fds) return inodes;
  while (const dirent* entry = readdir(fds)) {
    char target[64];
    const std::string link = proc + "/fd/" + entry->d_name;
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    target[length] = '\0';
    unsigned long inode = 0;
    if (sscanf(target, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
  }
  closedir(fds);
  return inodes;
}

// The hexadecimal number that `text` holds whole; nothing when it holds more.
std::optional<uint32_t> Hex(std::string_view text) {
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The kernel writes each 32-bit word of an address as the hexadecimal of
// its bytes read in the machine's own order.
bool ReachedFromLoopback(std::string_view address) {
  const auto word = [&](size_t index) { return Hex(address.substr(index * 8, 8)); };
  if (address.size() == 8) return word(0) == htonl(INADDR_LOOPBACK) || word(0) == INADDR_ANY;
  // ::ffff:127.0.0.1, the IPv4 loopback seen by an IPv6 socket.
  return address.size() == 32 && word(0) == 0 && word(1) == 0 && word(2) == htonl(0xffff) &&
         word(3) == htonl(INADDR_LOOPBACK);
}

// Adds the listening ports of `table` (/proc/PID/net/tcp or tcp6) whose
// socket is one of `inodes`.
void AddListeningPorts(const std::string& table, const std::set<unsigned long>& inodes,
                       std::set<int>& ports) {
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode)) {
      continue;
    }
    const size_t colon = local.find(':');
    if (state != kListenState || colon == std::string::npos || !inodes.contains(inode)) continue;
    const std::string_view address(local);
    const std::optional<uint32_t> port = Hex(address.substr(colon + 1));
    if (port && ReachedFromLoopback(address.substr(0, colon)))
      ports.insert(static_cast<int>(*port));
  }
}

}  // namespace

std::set<int> LoopbackListeningPorts(long pid) {
  std::set<int> ports;
  if (pid <= 0) return ports;
  // The tables of the process's own network namespace.
  const std::string proc = "/proc/" + std::to_string(pid);
  std::set<unsigned long> inodes = SocketInodes(proc);
  for (const unsigned long shared : SocketInodes("/proc/self")) inodes.erase(shared);
  if (inodes.empty()) return ports;
  AddListeningPorts(proc + "/net/tcp", inodes, ports);
  AddListeningPorts(proc + "/net/tcp6", inodes, ports);
  return ports;
}

bool ListensOnAll(long pid, const std::set<int>& ports) {
  const std::set<int> held = LoopbackListeningPorts(pid);
  return std::includes(held.begin(), held.end(), ports.begin(), ports.end());
}
