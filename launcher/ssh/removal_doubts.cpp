#include "ssh/removal_doubts.h"

#include <map>
#include <mutex>

namespace removal_doubts {
namespace {

struct Left {
  std::mutex mutex;
  std::map<std::string, std::vector<RemovalDoubt>> byAccount;
};

// Never destroyed: a worker that the exit could not join may still leave
// its doubts while the program's static objects go away.
Left& State() {
  static auto* left = new Left;
  return *left;
}

}  // namespace

void Leave(const std::string& account, std::vector<RemovalDoubt> doubts) {
  const std::lock_guard lock(State().mutex);
  auto& kept = State().byAccount[account];
  for (RemovalDoubt& doubt : doubts) kept.push_back(std::move(doubt));
}

std::vector<RemovalDoubt> Take(const std::string& account) {
  const std::lock_guard lock(State().mutex);
  const auto found = State().byAccount.find(account);
  if (found == State().byAccount.end()) return {};
  std::vector<RemovalDoubt> doubts = std::move(found->second);
  State().byAccount.erase(found);
  return doubts;
}

std::vector<RemovalDoubt> TakeAll() {
  const std::lock_guard lock(State().mutex);
  std::vector<RemovalDoubt> all;
  for (auto& [account, doubts] : State().byAccount) {
    for (RemovalDoubt& doubt : doubts) all.push_back(std::move(doubt));
  }
  State().byAccount.clear();
  return all;
}

}  // namespace removal_doubts
