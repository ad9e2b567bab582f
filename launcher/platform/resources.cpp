/*
 * Locates the installation's files: the program folder from /proc/self/exe, the toolkit's resource
 * prefix from PELLUCARD_PREFIX or that folder, and each key file from its build setting or the
 * resources directory. ConfigureResources must run first, since ResourcePath hangs off the prefix
 * it sets.
 */
#include "platform/resources.h"

#include <wx/app.h>
#include <wx/stdpaths.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

wxString InstallPrefix() {
  if (const char* prefix = std::getenv("PELLUCARD_PREFIX"); prefix && *prefix) {
    return wxString::FromUTF8(prefix);
  }
  const std::string folder = InstallationFolder();
  const std::string installed = std::string("/") + PELLUCARD_INSTALLATION_DIR;
  // With the setting "lib/pellucard", /usr/lib/pellucard gives /usr. A build-tree folder such as
  // /b/launcher does not match and falls to its parent /b.
  if (folder.ends_with(installed)) {
    return wxString::FromUTF8(folder.substr(0, folder.size() - installed.size()));
  }
  return wxString::FromUTF8(fs::path(folder).parent_path().string());
}

std::string SettingOrResource(const char* setting, const char* name) {
  // A non-empty build setting wins outright; an empty one falls back to the named file in the
  // resources directory.
  if (*setting) return setting;
  return ResourcePath(wxString("/") + name).utf8_string();
}

}  // namespace

void ConfigureResources() {
  wxAppConsole::GetInstance()->SetAppName("pellucardclient");
  wxStandardPaths::Get().SetInstallPrefix(InstallPrefix());
}

std::string InstallationFolder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  // Without /proc the programs are looked for under "/", which only root
  // may change, and are not found there: never in the working folder.
  return error ? std::string() : program.parent_path().string();
}

wxString ResourcePath(const wxString& suffix) {
  return wxStandardPaths::Get().GetResourcesDir() + suffix;
}

std::string KnownHostsPath() { return SettingOrResource(PELLUCARD_KNOWN_HOSTS, "known_hosts"); }
std::string ForwardKeyPath() { return SettingOrResource(PELLUCARD_FORWARD_KEY, "forward_key"); }
std::string RequestKeyPath() { return SettingOrResource(PELLUCARD_REQUEST_KEY, "request_key"); }
