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

std::vector<wxString> TakeAllCopies() {
  const std::lock_guard lock(State().mutex);
  std::vector<wxString> copies;
  for (const auto& [account, doubts] : State().byAccount) {
    for (const RemovalDoubt& doubt : doubts) copies.push_back(doubt.copy);
  }
  State().byAccount.clear();
  return copies;
}

}  // namespace removal_doubts
