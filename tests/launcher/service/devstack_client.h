// The stand-in service that the test's script started: its addresses, the
// replies it gives and the requests it saw.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace devstack {

inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

inline std::string Url(const std::string& path) { return Env("DEVSTACK_URL") + path; }
inline std::string Host() { return "localhost:" + Env("DEVSTACK_PORT"); }
inline std::string Ca() { return Env("DEVSTACK_CA"); }

// Replaces the chosen replies: path -> {"status", "body", "headers"}; and
// forgets the requests seen so far.
inline void Choose(const nlohmann::json& replies) {
  const std::string path = Env("DEVSTACK_REPLIES");
  std::ofstream(path + ".tmp") << replies.dump();
  std::filesystem::rename(path + ".tmp", path);
  std::ofstream(Env("DEVSTACK_REQUESTS"), std::ios::trunc);
}

inline nlohmann::json Reply(int status, const std::string& body) {
  return {{"status", status}, {"body", body}};
}

// The requests seen since the last Choose, oldest first.
inline std::vector<nlohmann::json> Requests() {
  std::vector<nlohmann::json> requests;
  std::ifstream log(Env("DEVSTACK_REQUESTS"));
  for (std::string line; std::getline(log, line);) requests.push_back(nlohmann::json::parse(line));
  return requests;
}

}  // namespace devstack
