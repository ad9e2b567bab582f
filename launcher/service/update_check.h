// The update check: a worker thread fetches the version file and reports a
// version newer than the launcher's own.
#pragma once

#include <wx/event.h>

#include <string>

#include "service/https_request.h"
#include "service/worker.h"

// The launcher's own version.
inline constexpr const char* kLauncherVersion = "3.0.3";

// Makes the update-check worker; the caller runs it.
class UpdateCheck {
 public:
  virtual Worker* CreateThread(wxEvtHandler* handler) = 0;

 protected:
  ~UpdateCheck() = default;
};

class UrlUpdateCheck final : public UpdateCheck {
 public:
  explicit UrlUpdateCheck(std::string url, std::string caBundle = kDefaultCaBundle,
                          HttpsLimits limits = {});
  Worker* CreateThread(wxEvtHandler* handler) override;

 private:
  std::string url;
  std::string caBundle;
  HttpsLimits limits;
};

// It queues EVT_UPDATE_AVAILABLE with the version file's text when that names a newer
// version, and nothing otherwise, also on failure.
class UpdateCheckThread final : public Worker {
 public:
  UpdateCheckThread(wxEvtHandler* handler, std::string url, std::string caBundle = kDefaultCaBundle,
                    HttpsLimits limits = {});
  ~UpdateCheckThread() override = default;

  // The version file's text; every failure is thrown as a text.
  std::string Fetch();

  static bool IsNewerVersion(const std::string& local, const std::string& remote);

  // The check itself; public so that it can also run on the caller's thread.
  ExitCode Entry() override;

 private:
  wxEvtHandler* handler;
  std::string url;
  std::string caBundle;
  HttpsLimits limits;
};
