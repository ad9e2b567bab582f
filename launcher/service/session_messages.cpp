/*
 * Builds the JSON session request from a login and turns the service's JSON reply into a
 * VaskNxSession. SessionRequestText fills an object from the login's getters and dumps it;
 * nlohmann's default object keeps its keys sorted, so the output comes out sorted whatever the
 * insertion order. ParseSessionReply parses what UpToFirstZero keeps of the reply. It then reads
 * the optional parts with defaults and the required "session" part. It turns every nlohmann
 * exception into a thrown std::string, so callers only ever catch texts.
 */
#include "service/session_messages.h"

#include <nlohmann/json.hpp>

#include "service/json_text.h"

using nlohmann::json;

namespace {

// An empty value leaves the key out entirely instead of sending "".
void PutUnlessEmpty(json& request, const char* key, const std::string& value) {
  if (!value.empty()) request[key] = value;
}

int32_t ReadInt(const json& value) {
  // Floats, strings and booleans raise a type_error, which ParseSessionReply's json::exception
  // catch turns into ReplyError's text.
  if (!value.is_number_integer()) throw json::type_error::create(302, "not an integer", &value);
  return static_cast<int32_t>(value.get<int64_t>());
}

uint16_t ReadPort(const json& value) { return static_cast<uint16_t>(ReadInt(value)); }

// An absent key reads as false; a present non-boolean throws from get<bool>.
bool ReadBool(const json& reply, const char* key) {
  return reply.contains(key) && reply.at(key).get<bool>();
}

DriveShare ReadShare(const json& reply, const char* key) {
  // An absent share is a default DriveShare; a present one needs salt, port and host, or at()
  // throws.
  if (!reply.contains(key)) return DriveShare();
  const json& share = reply.at(key);
  const std::string salt = AsText(share.at("salt"));
  const uint16_t port = ReadPort(share.at("port"));
  return DriveShare(AsText(share.at("host")), port, salt);
}

VncSettings ReadSettings(const json& reply) {
  // An absent "settings" gives defaults; the constructor takes quality, compression, subsample in
  // that order.
  if (!reply.contains("settings")) return VncSettings();
  const json& settings = reply.at("settings");
  const int32_t subsample = ReadInt(settings.at("subsample"));
  const int32_t compression = ReadInt(settings.at("compression"));
  return VncSettings(ReadInt(settings.at("quality")), compression, subsample);
}

// The reply's own message for a reply that lacks what a session needs.
std::string ReplyError(const json& reply) {
  // A non-object reply, such as "[]", also parses, fails at at("session") and lands here with the
  // fixed text.
  if (reply.is_object() && reply.contains("err")) {
    const json& err = reply.at("err");
    if (err.is_string() || err.is_number()) return AsText(err);
  }
  return "The web proxy's reply does not describe a desktop session";
}

}  // namespace

std::string SessionRequestText(const VaskNxLogin& login, bool websock) {
  json request = json::object();
  PutUnlessEmpty(request, "branding", login.GetBranding());
  PutUnlessEmpty(request, "client_version", login.GetClientVersion());
  request["display"] = {{"depth", login.GetDepth()}};
  request["enable_ftp"] = login.GetEnableFtp();
  request["enable_webdav"] = login.GetEnableWebdav();
  request["link"] = login.GetLink();
  request["password"] = login.GetPassword();
  PutUnlessEmpty(request, "printing", login.GetPrinting());
  request["protocol"] = login.GetProtocol();
  PutUnlessEmpty(request, "serial", login.GetSerial());
  request["tunnel_mode"] = login.GetTunnelMode();
  request["username"] = login.GetUsername();
  // The key is sent only when true, never as false.
  if (websock) request["websock"] = true;
  try {
    return request.dump();
  } catch (const json::type_error&) {
    throw std::string("The login holds text that is not UTF-8");
  }
}

VaskNxSession ParseSessionReply(const std::string& text, const VaskNxServer& server,
                                const VaskNxLogin& login, ReplyHost host) {
  json reply;
  try {
    reply = json::parse(UpToFirstZero(text));
  } catch (const json::parse_error& error) {
    // The message is "Decode error " followed by the library's own description.
    throw "Decode error " + std::string(error.what());
  }
  try {
    const bool tunnelMode = ReadBool(reply, "tunnel_mode");
    // With kSessionHost the && stops before reading "websock", so a websock flag in such a reply
    // is ignored.
    const bool websock = host == ReplyHost::kServerIpWhenWebsock && ReadBool(reply, "websock");
    const DriveShare ftp = ReadShare(reply, "ftp");
    const DriveShare webdav = ReadShare(reply, "webdav");
    // A missing protocol defaults to "nx".
    const std::string protocol = reply.contains("protocol") ? AsText(reply.at("protocol")) : "nx";
    const VncSettings settings = ReadSettings(reply);
    const json& session = reply.at("session");
    const std::string cookie = AsText(session.at("cookie"));
    const uint16_t port = ReadPort(session.at("port"));
    // With websock the reply's session host is never read and may be absent; the server's ip is
    // used.
    const std::string desktopHost = websock ? server.GetIp() : AsText(session.at("host"));
    return VaskNxSession(desktopHost, port, cookie, tunnelMode, protocol, login, ftp, webdav,
                         settings, websock);
  } catch (const json::exception&) {
    throw ReplyError(reply);
  }
}
