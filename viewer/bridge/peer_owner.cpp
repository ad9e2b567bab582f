#include "peer_owner.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// An address as the table shows it: the 32-bit value in network order
// printed as a host number, then the port.
std::string tableAddress(const boost::asio::ip::tcp::endpoint& e) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X:%04X", htonl(e.address().to_v4().to_uint()), e.port());
  return text;
}

constexpr const char* kEstablished = "01";

}  // namespace

bool peerIsThisUser(const boost::asio::ip::tcp::endpoint& peer,
                    const boost::asio::ip::tcp::endpoint& self) {
  if (!peer.address().is_v4() || !self.address().is_v4()) return false;
  const std::string local = tableAddress(peer), remote = tableAddress(self);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, from, to, state, queues, timer, retransmits, timeout;
    unsigned long uid = 0, inode = 0;
    if (!(fields >> slot >> from >> to >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode)) {
      continue;
    }
    // A closed connection's remains may still be listed beside a new one
    // between the same ports.
    if (from == local && to == remote && state == kEstablished && inode != 0 && uid == geteuid()) {
      return true;
    }
  }
  return false;
}
