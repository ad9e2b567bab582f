#include "platform/resources.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <cstdlib>

namespace {

wxString InstallPrefix() {
  if (const char* prefix = std::getenv("PELLUCARD_PREFIX"); prefix && *prefix) {
    return wxString::FromUTF8(prefix);
  }
  wxFileName program(wxStandardPaths::Get().GetExecutablePath());
  program.RemoveLastDir();
  return program.GetPath();
}

std::string SettingOrResource(const char* setting, const char* name) {
  if (*setting) return setting;
  return ResourcePath(wxString("/") + name).utf8_string();
}

}  // namespace

void ConfigureResources() {
  wxTheApp->SetAppName("pellucardclient");
  wxStandardPaths::Get().SetInstallPrefix(InstallPrefix());
}

wxString ResourcePath(const wxString& suffix) {
  return wxStandardPaths::Get().GetResourcesDir() + suffix;
}

std::string KnownHostsPath() { return SettingOrResource(PELLUCARD_KNOWN_HOSTS, "known_hosts"); }
std::string ForwardKeyPath() { return SettingOrResource(PELLUCARD_FORWARD_KEY, "forward_key"); }
std::string RequestKeyPath() { return SettingOrResource(PELLUCARD_REQUEST_KEY, "request_key"); }
