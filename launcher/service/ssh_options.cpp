#include "service/ssh_options.h"

std::vector<std::string> PinnedSshOptions(const std::string& knownHostsFile,
                                          const std::string& keyFile) {
  // The key goes as an option, not with -i: ssh looks for the file of -i
  // before it expands the name, so a '%' in the path could not be written.
  // UpdateHostKeys=no: the installation's known-hosts file is never written.
  // BatchMode=yes: the fixed account has no password to ask the user for.
  return {"-F", "none",
          "-o", "StrictHostKeyChecking=yes",
          "-o", "UserKnownHostsFile=" + SshFileOptionValue(knownHostsFile),
          "-o", "GlobalKnownHostsFile=/dev/null",
          "-o", "UpdateHostKeys=no",
          "-o", "IdentityFile=" + SshFileOptionValue(keyFile),
          "-o", "IdentitiesOnly=yes",
          "-o", "IdentityAgent=none",
          "-o", "BatchMode=yes",
          "-o", "ExitOnForwardFailure=yes"};
}

std::string SshFileOptionValue(const std::string& path) {
  std::string quoted = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';
  }
  return quoted + "\"";
}
