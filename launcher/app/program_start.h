// How the launcher starts the outside programs of a desktop session: each
// one's argument list, working directory, environment and start flags,
// composed from the session and the installation alone.
//
// Every program gets an argument list, never a shell command line, so no
// text from the service or the user can change what a command does. Secrets
// go through the child's environment or a file of the user's own, which only
// the user can read, never through its arguments, which every local user can.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "service/records.h"

// The viewer's VNC password: the session's cookie.
inline constexpr char kViewerPasswordVariable[] = "PANOVIEW_PASSWORD";
// The FTP mapping script's share password.
inline constexpr char kFtpPasswordVariable[] = "PELLUCARD_FTP_PASSWORD";

struct ProgramStart {
  std::vector<std::string> arguments{};  // the program first
  std::string workingDirectory{};        // empty: the launcher's own
  // Set on top of a copy of the launcher's environment.
  std::map<std::string, std::string> environment{};
  // Left out of that copy.
  std::vector<std::string> removedVariables{};
  int flags = 0;  // wxEXEC_* flags beside wxEXEC_ASYNC

  bool operator==(const ProgramStart&) const = default;
};

// What the commands name besides the session.
struct InstallationPlaces {
  std::string installation;  // the folder of the launcher's program file
  std::string webProxyHost;  // host[:port] of the viewer's wss URL
  std::string knownHostsFile;
  std::string forwardKeyFile;
  std::string tempDir;  // the NX proxy's root

  // The launcher's own, now; main thread only.
  static InstallationPlaces Current();
};

// The viewer's exit status when it fails; its error text is then the last
// line on its error stream.
inline constexpr int kViewerFailureStatus = 2;

// True for the protocol that the viewer shows; any other text (case
// matters) is the legacy desktop of the X server and the NX proxy.
bool IsViewerProtocol(const std::string& protocol);

// The viewer for a "vnc" session, else the NX proxy, which reads its
// options, the session's cookie among them, from `nxOptionsFile`.
ProgramStart DesktopStart(const VaskNxSession& session, const InstallationPlaces& places,
                          const std::string& nxOptionsFile);
// What the NX proxy's options file holds.
std::string NxProxyOptions(const VaskNxSession& session, const InstallationPlaces& places);
ProgramStart XServerStart(const InstallationPlaces& places);
// The ssh client of tunnel mode with the forwards of the session's shares
// and display, each bound to 127.0.0.1 alone. It reports its progress (-v)
// on its error stream.
ProgramStart TunnelSshStart(const VaskNxSession& session, const InstallationPlaces& places);
// The local ports of those forwards.
std::set<int> TunnelForwardPorts(const VaskNxSession& session);
// The drive scripts of the installation, run in the installation folder.
ProgramStart MapFtpStart(const VaskNxSession& session, const InstallationPlaces& places);
ProgramStart MapWebdavStart(const InstallationPlaces& places);
ProgramStart UnmapFtpStart(const InstallationPlaces& places);
