// The broker login: a worker thread posts the sign-in form to the session
// broker and reports the server it names, or the failure text.
#pragma once

#include <wx/event.h>

#include <string>

#include "service/https_request.h"
#include "service/records.h"
#include "service/worker.h"

// Makes the login worker; the caller runs it.
class ServerLookup {
 public:
  virtual Worker* CreateThread(wxEvtHandler* handler, const VaskNxLogin& login) = 0;

 protected:
  ~ServerLookup() = default;
};

class VentroluxServerLookup final : public ServerLookup {
 public:
  explicit VentroluxServerLookup(std::string url, std::string caBundle = kDefaultCaBundle,
                                 HttpsLimits limits = {});
  Worker* CreateThread(wxEvtHandler* handler, const VaskNxLogin& login) override;

 private:
  std::string url;
  std::string caBundle;
  HttpsLimits limits;
};

// It queues exactly one of EVT_LOGIN_SUCCEEDED (ServerAndLogin) and
// EVT_LOGIN_FAILED (the text).
class VentroluxLoginThread final : public Worker {
 public:
  VentroluxLoginThread(wxEvtHandler* handler, std::string url, VaskNxLogin login,
                       std::string caBundle = kDefaultCaBundle, HttpsLimits limits = {});
  ~VentroluxLoginThread() override = default;

  // Signs in and returns the server; every failure is thrown as a text.
  VaskNxServer Lookup();

  // `length` characters drawn from the digits and the ASCII letters.
  static std::string RandomString(int length);

 protected:
  ExitCode Entry() override;

 private:
  wxEvtHandler* handler;
  std::string url;
  VaskNxLogin login;
  std::string caBundle;
  HttpsLimits limits;
};

// The server named by a status-200 reply of the broker; every failure is
// thrown as a text.
VaskNxServer ParseBrokerReply(const std::string& reply);
