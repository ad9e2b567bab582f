// The private sshd that vasknx_server.sh starts for the tunnel account: its
// files, the reply that its forced command gives, and the bytes it received.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "service/records.h"
#include "service/ssh_session_request.h"

namespace vasknx {

inline std::string Dir() {
  const char* dir = std::getenv("PELLUCARD_TEST_SSH_DIR");
  return dir ? dir : "";
}

inline uint16_t Port() {
  const char* port = std::getenv("PELLUCARD_TEST_SSH_PORT");
  return port ? static_cast<uint16_t>(std::atoi(port)) : 0;
}

inline std::string File(const std::string& name) { return Dir() + "/" + name; }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The server as the broker would name it.
inline VaskNxServer Server() { return VaskNxServer("127.0.0.1", "10.9.9.9", Port()); }

// The test server's known hosts and keys, and an installation folder with
// the system's ssh, in place of the installation's.
inline SshSessionSettings Settings() {
  return {.installationFolder = File("install"),
          .knownHostsFile = File("known_hosts"),
          .requestKeyFile = File("request_key"),
          .forwardKeyFile = File("forward_key"),
          .forwardWait = std::chrono::seconds(20)};
}

// What the forced command answers to the next request.
inline void SetReply(const std::string& reply) {
  std::ofstream(File("exchange/reply"), std::ios::binary) << reply;
  std::filesystem::remove(File("exchange/request"));
}

// Every byte of the last request, complete once its SSH session has ended;
// empty when it does not arrive within 10 seconds.
inline std::string ReceivedRequest() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(File("exchange/request"))) {
    if (std::chrono::steady_clock::now() > deadline) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ReadFile(File("exchange/request"));
}

// The tests run only inside vasknx_server.sh.
class Test : public testing::Test {
 protected:
  void SetUp() override {
    if (Dir().empty() || Port() == 0) GTEST_SKIP() << "run by vasknx_server.sh";
  }
};

}  // namespace vasknx
