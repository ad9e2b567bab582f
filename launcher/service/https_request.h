// The one way the launcher makes an HTTPS request (the broker login, the web
// proxy's session request and the version file), on libcurl.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string>

// The CA file that the launcher's requests trust; empty: the library's own
// trust store. libcurl reads no environment variable for this.
inline constexpr const char* kDefaultCaBundle = PELLUCARD_CA_BUNDLE;

// Runs libcurl's global initialisation once. Call it at start-up, before any
// thread that makes a request starts: the library's initialisation is not
// safe while other threads run.
void InitHttps();

// Ends every request that runs now or starts later at once, with the
// library's text for an aborted transfer: for the exit, which joins the
// workers that make them.
void CancelHttpsRequests();

// The library's global clean-up, once no request runs any more.
void EndHttps();

// The longest response a request takes: the service's replies are a few
// hundred bytes, and a server is not to grow the launcher without bound.
inline constexpr size_t kLongestResponse = 1 << 20;

// How long a request may take and how far it may be sent on. Generous for a
// slow network; a server that stalls ends in the library's time-out text.
struct HttpsLimits {
  std::chrono::milliseconds connect = std::chrono::seconds(30);
  std::chrono::milliseconds total = std::chrono::seconds(90);  // redirects included
  int redirects = 10;
};

// libcurl's write function: appends what arrives to the std::string at
// `response`. With no response text, or past kLongestResponse, it takes
// nothing, which ends the transfer with the library's write error.
size_t WriteCallback(char* data, size_t size, size_t count, void* response);

// One request on its own handle. Every failure is thrown as a std::string.
//
// Only HTTPS is spoken, redirects included. Redirects are followed here, not
// by the library, so that a request that posts a body (the password, the
// session request) is never sent on to another server.
class HttpsRequest {
 public:
  struct Options {
    // Sets the verification options explicitly (the session request);
    // otherwise the library's defaults verify chain and host name all the same.
    bool setVerifyOptions = false;
    std::string caBundle = kDefaultCaBundle;
    HttpsLimits limits = {};
  };

  // Prepares the handle for `url`: error buffer, URL, protocols, writer,
  // time-outs.
  HttpsRequest(const std::string& url, const Options& options);
  HttpsRequest(const HttpsRequest&) = delete;
  HttpsRequest& operator=(const HttpsRequest&) = delete;

  // `text` URL-escaped as curl_easy_escape does it.
  std::string Escape(const std::string& text) const;

  // Makes the request a POST of `body` (kept until the transfer ends).
  void SetPostBody(std::string body);

  // Runs the transfer, following redirects, and returns the final response's
  // status (0 when unknown).
  long Perform();

  const std::string& Response() const { return response; }

 private:
  struct Cleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };

  // Runs one transfer towards the current URL within what is left of the
  // total time; its status.
  long PerformOnce(std::chrono::steady_clock::time_point deadline);
  // The URL that the last response redirects to, checked; empty: none.
  std::string RedirectTarget(long status) const;

  std::unique_ptr<CURL, Cleanup> handle;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::string url;
  HttpsLimits limits;
  std::string response;
  std::string body;
  bool posts = false;
};
