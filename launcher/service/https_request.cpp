/*
 * Makes HTTPS requests on libcurl and lets the exit cut them short. HttpsRequest prepares one easy
 * handle; Perform runs PerformOnce for each hop under one shared deadline, and RedirectTarget
 * checks each redirect before Perform follows it by hand. Each hop runs in RunTransfer on its own
 * multi handle, which is registered in the process-wide Transfers while it waits, so that
 * CancelHttpsRequests can set the sticky flag and wake every poll. InitHttps must run before any
 * request and EndHttps only after the last one.
 */
#include "service/https_request.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>

namespace {

// The transfers waiting now, so that a cancel wakes each at once. Never
// destroyed: the exit may leave without joining a worker.
struct Transfers {
  // Guards both the set and the flag; CancelHttpsRequests and every WaitingTransfer take it.
  std::mutex mutex;
  std::set<CURLM*> waiting;
  // Never reset here: once set, every later transfer ends at its first check without performing at
  // all.
  bool cancelled = false;
};

Transfers& TheTransfers() {
  // A leaked heap object rather than a static one, so no destructor at exit can tear down a mutex
  // that a worker still locks.
  static auto* transfers = new Transfers;
  return *transfers;
}

// A transfer on `multi` for as long as it lives; a cancel that comes before
// or while it waits wakes it.
class WaitingTransfer {
 public:
  // Registers under the same lock that CancelHttpsRequests holds while it sets the flag, so the
  // cancel either wakes this handle or is seen by the first Cancelled check.
  explicit WaitingTransfer(CURLM* multi) : multi(multi) {
    std::lock_guard lock(TheTransfers().mutex);
    TheTransfers().waiting.insert(multi);
  }
  // Unregisters before RunTransfer removes the easy handle and frees the multi handle, so a wakeup
  // never reaches a freed handle.
  ~WaitingTransfer() {
    std::lock_guard lock(TheTransfers().mutex);
    TheTransfers().waiting.erase(multi);
  }
  WaitingTransfer(const WaitingTransfer&) = delete;
  WaitingTransfer& operator=(const WaitingTransfer&) = delete;

  bool Cancelled() const {
    std::lock_guard lock(TheTransfers().mutex);
    return TheTransfers().cancelled;
  }

 private:
  CURLM* const multi;
};

struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// Runs the transfer of `easy` until it ends or is cancelled; its result.
CURLcode RunTransfer(CURL* easy) {
  // A multi handle per transfer; MultiCleanup frees it on every return path.
  const std::unique_ptr<CURLM, MultiCleanup> multi(curl_multi_init());
  // A failure either to create the handle or to add the easy one is reported as out of memory.
  if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
  // Kept when the loop ends on a cancel, including a cancel that came before the first perform.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  {
    // The inner block ends the registration before remove_handle and before `multi` is freed.
    const WaitingTransfer transfer(multi.get());
    int running = 1;
    while (!transfer.Cancelled()) {
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      // No transfer left means the easy handle finished; its own outcome, such as
      // CURLE_OPERATION_TIMEDOUT, comes from the done message.
      if (running == 0) {
        int left = 0;
        const CURLMsg* done = curl_multi_info_read(multi.get(), &left);
        result = done && done->msg == CURLMSG_DONE ? done->data.result : CURLE_FAILED_INIT;
        break;
      }
      // The library's own time-outs end the wait as well as a cancel does.
      curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr);
    }
  }
  // Detaches the easy handle so that Perform can reuse it for the next hop and only its Cleanup
  // frees it.
  curl_multi_remove_handle(multi.get(), easy);
  return result;
}

// The error buffer's text is appended to the prefix, for example "Failed to set URL: " followed by
// whatever libcurl wrote there.
void Check(CURLcode result, const char* failure, const char* errorBuffer) {
  if (result != CURLE_OK) throw std::string(failure) + errorBuffer;
}

// What makes two URLs one origin. Empty parts for a URL that cannot be read.
struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

Origin OriginOf(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parts(curl_url(), curl_url_cleanup);
  if (!parts || curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  const auto get = [&](CURLUPart part, unsigned flags) {
    char* value = nullptr;
    if (curl_url_get(parts.get(), part, &value, flags) != CURLUE_OK) return std::string();
    std::string text(value);
    curl_free(value);
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  return {get(CURLUPART_SCHEME, 0), get(CURLUPART_HOST, 0),
          get(CURLUPART_PORT, CURLU_DEFAULT_PORT)};
}

// libcurl's own rule: these turn a POST into a GET without the body.
bool DropsTheBody(long status) { return status == 301 || status == 302 || status == 303; }

}  // namespace

// call_once makes a second call harmless.
void InitHttps() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

// The flag is set first and under the lock, so a transfer that registers afterwards still stops at
// its first check.
void CancelHttpsRequests() {
  std::lock_guard lock(TheTransfers().mutex);
  TheTransfers().cancelled = true;
  // curl_multi_wakeup interrupts a curl_multi_poll that is blocked on that handle.
  for (CURLM* multi : TheTransfers().waiting) curl_multi_wakeup(multi);
}

void EndHttps() { curl_global_cleanup(); }

// With kLongestResponse at 1048576, a reply that holds 1048000 bytes and then receives 1000 more
// returns 0, and libcurl then aborts with its write error.
size_t WriteCallback(char* data, size_t size, size_t count, void* response) {
  auto* text = static_cast<std::string*>(response);
  const size_t length = size * count;
  if (text == nullptr || text->size() + length > kLongestResponse) return 0;
  text->append(data, length);
  return length;
}

HttpsRequest::HttpsRequest(const std::string& url, const Options& options)
    : handle(curl_easy_init()), url(url), limits(options.limits) {
  CURL* curl = handle.get();
  if (curl == nullptr) throw std::string("Failed to create CURL connection");
  if (options.setVerifyOptions) {
    if (curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) != CURLE_OK) {
      throw std::string("Failed to set SSL_VERIFYPEER");
    }
    if (curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) != CURLE_OK) {
      throw std::string("Failed to set SSL_VERIFYHOST");
    }
  }
  // The buffer is a member and the class cannot be copied, so the address handed to libcurl stays
  // valid for as long as the handle lives.
  if (curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer) != CURLE_OK) {
    throw std::string("Failed to set error buffer");
  }
  if (!options.caBundle.empty()) {
    Check(curl_easy_setopt(curl, CURLOPT_CAINFO, options.caBundle.c_str()),
          "Failed to set CA file: ", errorBuffer);
  }
  Check(curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https"),
        "Failed to set protocols: ", errorBuffer);
  Check(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()), "Failed to set URL: ", errorBuffer);
  // Perform follows the redirects itself, so that it can judge each one.
  Check(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L),
        "Failed to set redirect option: ", errorBuffer);
  Check(curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https"),
        "Failed to set redirect option: ", errorBuffer);
  Check(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCallback),
        "Failed to set writer: ", errorBuffer);
  // The address of the member `response` becomes the `response` argument of WriteCallback.
  Check(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response),
        "Failed to set write data: ", errorBuffer);
  // Only the connect phase is bounded here; PerformOnce sets each hop's overall time-out from the
  // shared deadline.
  Check(
      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count())),
      "Failed to set time-out: ", errorBuffer);
}

// For example, "a b@c" becomes "a%20b%40c".
std::string HttpsRequest::Escape(const std::string& text) const {
  char* escaped = curl_easy_escape(handle.get(), text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) throw std::string("Failed to escape the login");
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

// `posts` makes RedirectTarget require the same origin for every redirect that follows.
void HttpsRequest::SetPostBody(std::string text) {
  body = std::move(text);
  posts = true;
  curl_easy_setopt(handle.get(), CURLOPT_POST, 1L);
  // libcurl does not copy POSTFIELDS, so the text has to live in the member `body` until the
  // transfer ends.
  curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, body.c_str());
}

// The deadline is fixed once: with a total of 90 s and a first hop that takes 60 s, every later
// hop shares the remaining 30 s.
long HttpsRequest::Perform() {
  const auto deadline = std::chrono::steady_clock::now() + limits.total;
  long status = PerformOnce(deadline);
  // `followed` counts the redirects already taken; with `redirects` at 10, ten are followed and an
  // eleventh target throws.
  for (int followed = 0;; ++followed) {
    const std::string target = RedirectTarget(status);
    if (target.empty()) return status;
    if (followed == limits.redirects)
      throw std::string(curl_easy_strerror(CURLE_TOO_MANY_REDIRECTS));
    // Only the method changes; `posts` stays set, so the same-origin rule still applies to a
    // request that began as a POST.
    if (DropsTheBody(status)) curl_easy_setopt(handle.get(), CURLOPT_HTTPGET, 1L);
    // Updating `url` makes the next RedirectTarget compare the next target with this hop's server.
    url = target;
    Check(curl_easy_setopt(handle.get(), CURLOPT_URL, url.c_str()),
          "Failed to set URL: ", errorBuffer);
    status = PerformOnce(deadline);
  }
}

long HttpsRequest::PerformOnce(std::chrono::steady_clock::time_point deadline) {
  using std::chrono::milliseconds;
  const auto left =
      std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
  // When nothing is left, this throws the library's time-out text before another hop starts.
  if (left <= milliseconds(0)) throw std::string(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
  // For example, 20 s already used out of 90 s gives 70000 ms for this hop, connect included.
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  // Cleared for each hop, so only the last response's body remains.
  response.clear();
  const CURLcode result = RunTransfer(handle.get());
  if (result != CURLE_OK) throw std::string(curl_easy_strerror(result));
  long status = 0;
  // Stays 0 if libcurl has no response code.
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  return status;
}

// A redirect may only stay on HTTPS; one of a request that posts a body may
// only stay on its server too, or the body would go to whoever it names.
std::string HttpsRequest::RedirectTarget(long status) const {
  if (status < 300 || status > 399) return {};
  char* location = nullptr;
  // Because FOLLOWLOCATION is off, libcurl only reports the Location target here and never follows
  // it itself.
  if (curl_easy_getinfo(handle.get(), CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
      location == nullptr) {
    return {};
  }
  const std::string target(location);
  const Origin to = OriginOf(target);
  // A target that cannot be parsed has an empty scheme and is refused here too.
  if (to.scheme != "https") throw std::string("Refused to follow a redirect away from HTTPS");
  if (posts && to != OriginOf(url)) {
    throw std::string("Refused to follow a redirect to another server");
  }
  return target;
}
