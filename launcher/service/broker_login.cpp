/*
 * Signs a user in at the session broker on a worker thread. Lookup posts the form with a salted
 * hash of the serial and turns any non-200 status into a text, and ParseBrokerReply turns the JSON
 * reply into the server. Entry catches every failure and queues a single event, success or
 * failure, to the handler.
 */
#include "service/broker_login.h"

#include <nlohmann/json.hpp>
#include <random>

#include "events/events.h"
#include "service/json_text.h"
#include "service/sha256_hex.h"
#include "service/worker_reports.h"

namespace {

// Any status other than these three, 500 for one, gets the general message.
std::string StatusFailure(long status) {
  switch (status) {
    case 403:
      return "User name or password incorrect";
    case 402:
      return "Your account has been suspended,\nplease contact support";
    case 423:
      return "Invalid serial number";
    default:
      return "An error has occurred";
  }
}

// Keeps only the low 16 bits of an integer: 70000 becomes 4464, and -1 becomes 65535. A string or
// a fraction throws the text.
uint16_t LowSixteenBits(const nlohmann::json& port) {
  if (port.is_number_unsigned()) return static_cast<uint16_t>(port.get<uint64_t>());
  if (port.is_number_integer()) return static_cast<uint16_t>(port.get<int64_t>());
  throw std::string("The session broker's reply has no valid port");
}

}  // namespace

VentroluxServerLookup::VentroluxServerLookup(std::string url, std::string caBundle,
                                             HttpsLimits limits)
    : url(std::move(url)), caBundle(std::move(caBundle)), limits(limits) {}

Worker* VentroluxServerLookup::CreateThread(wxEvtHandler* handler, const VaskNxLogin& login) {
  return new VentroluxLoginThread(handler, url, login, caBundle, limits);
}

VentroluxLoginThread::VentroluxLoginThread(wxEvtHandler* handler, std::string url,
                                           VaskNxLogin login, std::string caBundle,
                                           HttpsLimits limits)
    : handler(handler),
      url(std::move(url)),
      login(std::move(login)),
      caBundle(std::move(caBundle)),
      limits(limits) {}

std::string VentroluxLoginThread::RandomString(int length) {
  static constexpr char kCharacters[] =
      "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // Each thread seeds its own generator once, so the workers share no generator state. Indexes 0
  // to 61 cover the 62 characters and never reach the closing zero.
  thread_local std::mt19937 generator{std::random_device{}()};
  thread_local std::uniform_int_distribution<int> index(0, 61);
  std::string result;
  result.reserve(length);
  for (int i = 0; i < length; ++i) result += kCharacters[index(generator)];
  return result;
}

VaskNxServer VentroluxLoginThread::Lookup() {
  HttpsRequest request(url, {.setVerifyOptions = false, .caBundle = caBundle, .limits = limits});
  const std::string salt = RandomString(16);
  // The fresh salt is sent along with the hash, so the broker can recompute it; the serial itself
  // never goes into the body.
  const std::string hash = Sha256Hex(login.GetSerial() + salt);
  // Escaping keeps an "&" or "=" in a field from splitting the form.
  const std::string password = request.Escape(login.GetPassword());
  const std::string user = request.Escape(login.GetUsername());
  request.SetPostBody("u=" + user + "&p=" + password + "&s=" + salt + "&h=" + hash);
  const long status = request.Perform();
  if (status != 200) throw StatusFailure(status);
  return ParseBrokerReply(request.Response());
}

wxThread::ExitCode VentroluxLoginThread::Entry() {
  std::string failure;
  try {
    VaskNxServer server = Lookup();
    worker_reports::Post(handler, EVT_LOGIN_SUCCEEDED, ServerAndLogin(server, login));
    return reinterpret_cast<ExitCode>(0);
  } catch (const std::string& text) {
    failure = text;
  } catch (...) {
    failure = "An error has occurred";
  }
  worker_reports::Post(handler, EVT_LOGIN_FAILED, failure);
  return reinterpret_cast<ExitCode>(1);
}

VaskNxServer ParseBrokerReply(const std::string& reply) {
  const auto json = nlohmann::json::parse(UpToFirstZero(reply), nullptr, false);
  if (json.is_discarded()) throw std::string("The session broker's reply cannot be read");
  // A reply without host or port is thrown whole, so the broker's own text becomes the message.
  if (!json.contains("host") || !json.contains("port")) throw reply;
  const uint16_t port = LowSixteenBits(json["port"]);
  try {
    const std::string host = AsText(json["host"]);
    // Without "ip", the host name also serves as the address.
    const std::string ip = json.contains("ip") ? AsText(json["ip"]) : host;
    return VaskNxServer(host, ip, port);
  } catch (const nlohmann::json::exception&) {
    throw std::string("The session broker's reply names no valid host");
  }
}
