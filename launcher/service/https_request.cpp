#include "service/https_request.h"

#include <mutex>

namespace {

void Check(CURLcode result, const char* failure, const char* errorBuffer) {
  if (result != CURLE_OK) throw std::string(failure) + errorBuffer;
}

}  // namespace

void InitHttps() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

size_t WriteCallback(char* data, size_t size, size_t count, void* response) {
  auto* text = static_cast<std::string*>(response);
  const size_t length = size * count;
  if (text == nullptr || text->size() + length > kLongestResponse) return 0;
  text->append(data, length);
  return length;
}

HttpsRequest::HttpsRequest(const std::string& url, const Options& options)
    : handle(curl_easy_init()) {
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
  if (curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer) != CURLE_OK) {
    throw std::string("Failed to set error buffer");
  }
  if (!options.caBundle.empty()) {
    Check(curl_easy_setopt(curl, CURLOPT_CAINFO, options.caBundle.c_str()),
          "Failed to set CA file: ", errorBuffer);
  }
  Check(curl_easy_setopt(curl, CURLOPT_URL, url.c_str()), "Failed to set URL: ", errorBuffer);
  Check(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L),
        "Failed to set redirect option: ", errorBuffer);
  Check(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCallback),
        "Failed to set writer: ", errorBuffer);
  Check(curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response),
        "Failed to set write data: ", errorBuffer);
}

std::string HttpsRequest::Escape(const std::string& text) const {
  char* escaped = curl_easy_escape(handle.get(), text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) throw std::string("Failed to escape the login");
  std::string result(escaped);
  curl_free(escaped);
  return result;
}

void HttpsRequest::SetPostBody(std::string text) {
  body = std::move(text);
  curl_easy_setopt(handle.get(), CURLOPT_POST, 1L);
  curl_easy_setopt(handle.get(), CURLOPT_POSTFIELDS, body.c_str());
}

long HttpsRequest::Perform() {
  CURLcode result = curl_easy_perform(handle.get());
  if (result != CURLE_OK) throw std::string(curl_easy_strerror(result));
  long status = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  return status;
}
