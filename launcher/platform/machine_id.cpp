/*
 * Finds the machine ID: the candidate files come from a colon-separated environment list or two
 * fixed paths, and the first non-empty first line among them wins.
 */
#include "platform/machine_id.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

std::vector<std::string> MachineIdFiles() {
  const char* override = std::getenv("PELLUCARD_MACHINE_ID_FILES");
  if (!override) return {"/etc/machine-id", "/var/lib/dbus/machine-id"};
  std::vector<std::string> files;
  std::istringstream list(override);
  // Empty entries, as in "a::b" or a trailing colon, are skipped.
  for (std::string file; std::getline(list, file, ':');) {
    if (!file.empty()) files.push_back(file);
  }
  return files;
}

std::string ReadMachineId(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    std::ifstream in(file);
    std::string line;
    if (std::getline(in, line) && !line.empty()) return line;
  }
  return {};
}
