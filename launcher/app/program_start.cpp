/*
 * Builds the ProgramStart for each outside program of a session: its argument list, working
 * directory, environment changes and start flags. The paths come from InstallationPlaces and the
 * ports, hosts and secrets from the session. TunnelForwards feeds both TunnelSshStart and
 * TunnelForwardPorts, so the ports reported are exactly those ssh forwards. DesktopStart picks the
 * viewer for "vnc" and nxproxy otherwise. Nxproxy's options file, whose text NxProxyOptions gives,
 * must exist before the start.
 */
#include "app/program_start.h"

#include <wx/stdpaths.h>
#include <wx/utils.h>

#include "platform/resources.h"
#include "service/sha256_hex.h"
#include "service/ssh_options.h"

namespace {

struct Forward {
  int localPort;
  std::string host;
  int remotePort;
};

// The share forwards first, then the display's.
std::vector<Forward> TunnelForwards(const VaskNxSession& session) {
  std::vector<Forward> forwards;
  const DriveShare ftp = session.GetFtp();
  if (ftp.GetPort() != 0) {
    // The data port is the share's port plus one, as a 16-bit port.
    const uint16_t data = ftp.GetPort() + 1;
    forwards.push_back({8021, ftp.GetHost(), ftp.GetPort()});
    forwards.push_back({data, ftp.GetHost(), data});
  }
  const DriveShare webdav = session.GetWebdav();
  if (webdav.GetPort() != 0) forwards.push_back({8022, webdav.GetHost(), webdav.GetPort()});
  // The display forward listens on the session port plus 4000, for example 5901 gives 9901, the
  // address that the viewer uses when the session is not a websock one.
  forwards.push_back({session.GetPort() + 4000, "127.0.0.1", session.GetPort()});
  return forwards;
}

ProgramStart ViewerStart(const VaskNxSession& session, const InstallationPlaces& places) {
  const VncSettings settings = session.GetSettings();
  // The port is widened before the offset: 65535 gives 70535, not a wrap.
  const int port = session.GetPort();
  // A websock session bypasses the local forward: port 5901 gives a path ending in the session
  // host and 10901.
  const std::string address = session.IsWebsock()
                                  ? "wss://" + places.webProxyHost + "/desktop/https/" +
                                        session.GetHost() + "/" + std::to_string(port + 5000)
                                  : "127.0.0.1:" + std::to_string(port + 4000);
  // The cookie reaches the viewer through the environment variable, not the argument list.
  const std::string folder = places.installation + "/panoview";
  return {.arguments = {folder + "/panoview", "-clipboard-to-server", "-clipboard-from-server",
                        "-compression", std::to_string(settings.GetCompression()), "-quality",
                        std::to_string(settings.GetQuality()), "-subsample",
                        std::to_string(settings.GetSubsample()), address},
          .workingDirectory = folder,
          .environment = {{kViewerPasswordVariable, session.GetCookie()}},
          .flags = wxEXEC_MAKE_GROUP_LEADER};
}

// The display string names only the options file, which holds the cookie;
// its port is the one that the file's string ends with.
ProgramStart NxProxyStart(const VaskNxSession& session, const InstallationPlaces& places,
                          const std::string& optionsFile) {
  const std::string folder = places.installation + "/nxproxy";
  return {.arguments = {folder + "/nxproxy", "-S",
                        "nx,options=" + optionsFile + ":" + std::to_string(session.GetPort())},
          .workingDirectory = folder,
          .environment = {{"DISPLAY", "127.0.0.1:0"}},
          .flags = wxEXEC_MAKE_GROUP_LEADER | wxEXEC_HIDE_CONSOLE};
}

}  // namespace

InstallationPlaces InstallationPlaces::Current() {
  return {.installation = InstallationFolder(),
          .webProxyHost = PELLUCARD_WEBPROXY_HOST,
          .knownHostsFile = KnownHostsPath(),
          .forwardKeyFile = ForwardKeyPath(),
          .tempDir = wxStandardPaths::Get().GetTempDir().utf8_string()};
}

bool IsViewerProtocol(const std::string& protocol) { return protocol == "vnc"; }

ProgramStart DesktopStart(const VaskNxSession& session, const InstallationPlaces& places,
                          const std::string& nxOptionsFile) {
  // Every protocol other than "vnc", "nx" among them, starts nxproxy, which then needs the options
  // file.
  return IsViewerProtocol(session.GetProtocol()) ? ViewerStart(session, places)
                                                 : NxProxyStart(session, places, nxOptionsFile);
}

std::string NxProxyOptions(const VaskNxSession& session, const InstallationPlaces& places) {
  return "nx,root=" + places.tempDir + ",session=vask,cookie=" + session.GetCookie() +
         ",fullscreen=0,shmem=1,shpix=1,connect=127.0.0.1:" + std::to_string(session.GetPort());
}

ProgramStart XServerStart(const InstallationPlaces& places) {
  const std::string folder = places.installation + "/vcxsrv";
  return {.arguments = {folder + "/vcxsrv", ":0", "-silent-dup-error", "-multiwindow", "-clipboard",
                        "-notrayicon"},
          .workingDirectory = folder,
          .flags = wxEXEC_HIDE_CONSOLE};
}

ProgramStart TunnelSshStart(const VaskNxSession& session, const InstallationPlaces& places) {
  const std::string folder = places.installation + "/openssh";
  std::vector<std::string> arguments = {folder + "/ssh"};
  // The pinned host key and key file options come before the verbosity and the login name.
  for (std::string& option : PinnedSshOptions(places.knownHostsFile, places.forwardKeyFile)) {
    arguments.push_back(std::move(option));
  }
  arguments.insert(arguments.end(), {"-v", "-l", "vasknx"});
  // Bound to 127.0.0.1 alone, a forward whose port another listener holds
  // fails (and ends ssh); bound to "localhost", ssh would settle for ::1.
  for (const Forward& forward : TunnelForwards(session)) {
    arguments.push_back("-L");
    arguments.push_back("127.0.0.1:" + std::to_string(forward.localPort) + ":" + forward.host +
                        ":" + std::to_string(forward.remotePort));
  }
  arguments.insert(arguments.end(), {"-p", std::to_string(session.GetPort()), "127.0.0.1"});
  return {.arguments = std::move(arguments),
          .workingDirectory = folder,
          .removedVariables = {kSshAgentVariable},
          .flags = wxEXEC_HIDE_CONSOLE};
}

// Only the local ports: share port 2121, a webdav share and session port 5901 give {2122, 8021,
// 8022, 9901}.
std::set<int> TunnelForwardPorts(const VaskNxSession& session) {
  std::set<int> ports;
  for (const Forward& forward : TunnelForwards(session)) ports.insert(forward.localPort);
  return ports;
}

ProgramStart MapFtpStart(const VaskNxSession& session, const InstallationPlaces& places) {
  const VaskNxLogin login = session.GetLogin();
  // The share's password is the SHA-256 hex of the share's salt followed by the user's password,
  // salt first.
  return {.arguments = {"sh", places.installation + "/scripts/mapftp.sh", login.GetUsername()},
          .workingDirectory = places.installation,
          .environment = {{kFtpPasswordVariable,
                           Sha256Hex(session.GetFtp().GetSalt() + login.GetPassword())}},
          .flags = wxEXEC_HIDE_CONSOLE};
}

ProgramStart MapWebdavStart(const InstallationPlaces& places) {
  return {.arguments = {"sh", places.installation + "/scripts/mapwebdav.sh"},
          .workingDirectory = places.installation,
          .flags = wxEXEC_HIDE_CONSOLE};
}

ProgramStart UnmapFtpStart(const InstallationPlaces& places) {
  return {.arguments = {"sh", places.installation + "/scripts/unmapftp.sh"},
          .workingDirectory = places.installation,
          .flags = wxEXEC_HIDE_CONSOLE};
}
