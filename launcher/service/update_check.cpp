/*
 * UrlUpdateCheck stores a URL, CA bundle and limits and hands copies to each new
 * UpdateCheckThread. The thread fetches the version file over HTTPS and compares it with
 * kLauncherVersion. It posts EVT_UPDATE_AVAILABLE only for a newer version and swallows every
 * failure.
 */
#include "service/update_check.h"

#include "events/events.h"
#include "service/version_triple.h"
#include "service/worker_reports.h"

UrlUpdateCheck::UrlUpdateCheck(std::string url, std::string caBundle, HttpsLimits limits)
    : url(std::move(url)), caBundle(std::move(caBundle)), limits(limits) {}

Worker* UrlUpdateCheck::CreateThread(wxEvtHandler* handler) {
  // The caller owns and runs the returned thread.
  return new UpdateCheckThread(handler, url, caBundle, limits);
}

UpdateCheckThread::UpdateCheckThread(wxEvtHandler* handler, std::string url, std::string caBundle,
                                     HttpsLimits limits)
    : handler(handler), url(std::move(url)), caBundle(std::move(caBundle)), limits(limits) {}

std::string UpdateCheckThread::Fetch() {
  HttpsRequest request(url, {.setVerifyOptions = false, .caBundle = caBundle, .limits = limits});
  // Any status other than 200 is a failure.
  if (request.Perform() != 200) throw std::string("An error has occurred");
  return request.Response();
}

bool UpdateCheckThread::IsNewerVersion(const std::string& local, const std::string& remote) {
  // An incomplete triple on either side compares false, so a garbled file reports nothing. "3.0.3"
  // against "3.1.0\n" is newer; the trailing newline is ignored.
  return VersionTriple(local) < VersionTriple(remote);
}

wxThread::ExitCode UpdateCheckThread::Entry() {
  try {
    const std::string remote = Fetch();
    if (IsNewerVersion(kLauncherVersion, remote)) {
      worker_reports::Post(handler, EVT_UPDATE_AVAILABLE, remote);
    }
    return reinterpret_cast<ExitCode>(0);
  } catch (...) {
    return reinterpret_cast<ExitCode>(1);
  }
}
