// Documents downloaded from the printing host whose removal there is in
// doubt: the answer to it was lost with the connection, so the host may
// still have them or not. The local copy of each waits here, after its
// worker has ended, for the next worker of the same account on the same
// host, which asks the host. Safe from any thread.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

struct RemovalDoubt {
  std::string remotePath;
  wxString copy;
};

namespace removal_doubts {

// `account` names the account and its host.
void Leave(const std::string& account, std::vector<RemovalDoubt> doubts);
std::vector<RemovalDoubt> Take(const std::string& account);
// The copies of every account, for the exit, after which no worker comes.
std::vector<wxString> TakeAllCopies();

}  // namespace removal_doubts
