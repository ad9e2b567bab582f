// The machine's hardware key: the systemd/D-Bus machine ID.
#pragma once

#include <string>
#include <vector>

// The files tried in order: /etc/machine-id, then /var/lib/dbus/machine-id.
// PELLUCARD_MACHINE_ID_FILES in the environment (paths separated by ":")
// replaces them, so that tests can stand in for a machine without one.
std::vector<std::string> MachineIdFiles();

// The first line of the first of `files` that reads and has one that is not
// empty; empty when none does.
std::string ReadMachineId(const std::vector<std::string>& files);
inline std::string ReadMachineId() { return ReadMachineId(MachineIdFiles()); }
