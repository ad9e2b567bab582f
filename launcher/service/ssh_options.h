// The options that every ssh child of the launcher gets, so that it uses
// the installation's known-hosts file and key and nothing of the user's own
// ssh set-up: no configuration file, no global known hosts, no agent.
#pragma once

#include <string>
#include <vector>

// The agent's socket, which no ssh child is given.
inline constexpr char kSshAgentVariable[] = "SSH_AUTH_SOCK";

// The options that come before the forwards, the key's included. Every ssh
// child forwards ports, so a forward that cannot listen ends it.
std::vector<std::string> PinnedSshOptions(const std::string& knownHostsFile,
                                          const std::string& keyFile);

// `path` as the value of a file option: in double quotes with '"' and '\'
// escaped, so that a space does not split it into two files, and '%'
// doubled, since ssh expands its tokens in file names.
std::string SshFileOptionValue(const std::string& path);
