// Blocks a TCP port on loopback with nftables, in the network namespace
// that the test script made for the test (never the machine's own).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>
#include <string>

namespace printtest {

inline bool OwnNetwork() { return std::getenv("PELLUCARD_TEST_OWN_NETWORK") != nullptr; }

class PortBlock {
 public:
  enum class Kind {
    kRefuse,  // as a host that is down: each connection is refused
    kDrop,    // as a dead link: nothing passes either way, connections stay open
  };

  PortBlock(uint16_t port, Kind kind) {
    if (!OwnNetwork()) throw std::runtime_error("no network namespace of the test's own");
    const std::string to = std::to_string(port);
    // A refusal's reset comes from the port itself: only the way to it is blocked.
    const std::string rules =
        kind == Kind::kRefuse
            ? "tcp dport " + to + " counter reject with tcp reset\n"
            : "tcp dport " + to + " counter drop\ntcp sport " + to + " counter drop\n";
    Run("nft -f - <<'EOF'\ntable inet " + kTable + " {\nchain output {\n" +
        "type filter hook output priority 0;\n" + rules + "}\n}\nEOF\n");
    active = true;
  }
  ~PortBlock() {
    try {
      Lift();
    } catch (const std::exception&) {
    }
  }
  PortBlock(const PortBlock&) = delete;
  PortBlock& operator=(const PortBlock&) = delete;

  void Lift() {
    if (active) Run("nft delete table inet " + kTable);
    active = false;
  }

  // How many packets towards the port the block has met.
  size_t PacketsToThePort() const {
    std::string listing;
    if (FILE* nft = popen(("nft list table inet " + kTable).c_str(), "r")) {
      char buffer[512];
      while (size_t n = fread(buffer, 1, sizeof buffer, nft)) listing.append(buffer, n);
      pclose(nft);
    }
    std::smatch match;
    static const std::regex kCounter("dport \\d+ counter packets (\\d+)");
    return std::regex_search(listing, match, kCounter) ? std::stoul(match[1]) : 0;
  }

 private:
  static void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
  }

  inline static const std::string kTable = "pellucard_port_block";
  bool active = false;
};

}  // namespace printtest
