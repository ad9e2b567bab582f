// The plain value records that the launcher passes between the login, the
// session request, the desktop programs and its worker threads.
#pragma once

#include <cstdint>
#include <string>

// Login details carried from the login form to the session request.
class VaskNxLogin {
 public:
  VaskNxLogin() = default;
  VaskNxLogin(std::string username, std::string password, std::string serial,
              std::string client_version, std::string printing, std::string branding, int32_t depth,
              bool tunnel_mode, std::string protocol, bool enable_ftp, bool enable_webdav,
              std::string link);

  // Every getter here returns by value, so each call copies the string, the password included.
  std::string GetUsername() const { return username; }
  std::string GetPassword() const { return password; }
  std::string GetSerial() const { return serial; }
  std::string GetClientVersion() const { return client_version; }
  std::string GetPrinting() const { return printing; }
  std::string GetBranding() const { return branding; }
  int32_t GetDepth() const { return depth; }
  bool GetTunnelMode() const { return tunnel_mode; }
  std::string GetProtocol() const { return protocol; }
  bool GetEnableFtp() const { return enable_ftp; }
  bool GetEnableWebdav() const { return enable_webdav; }
  std::string GetLink() const { return link; }

 private:
  std::string username;
  std::string password;
  std::string serial;
  std::string client_version;
  std::string printing;
  std::string branding;
  // Zero until the full constructor sets it.
  int32_t depth = 0;
  bool tunnel_mode = false;
  std::string protocol;
  bool enable_ftp = false;
  bool enable_webdav = false;
  std::string link;
};

// The server the login goes to, with a host name, an address and a port; a default-constructed one
// has empty texts and port 0.
class VaskNxServer {
 public:
  VaskNxServer() = default;
  VaskNxServer(std::string host, std::string ip, uint16_t port);

  // Each getter returns a copy of the field.
  std::string GetHost() const { return host; }
  std::string GetIp() const { return ip; }
  uint16_t GetPort() const { return port; }

 private:
  std::string host;
  std::string ip;
  uint16_t port = 0;
};

// One drive share of a session; port 0 means the session has no such share.
class DriveShare {
 public:
  DriveShare() = default;
  DriveShare(std::string host, uint16_t port, std::string salt);

  // A share with port 0 still carries whatever host and salt it was built with.
  std::string GetHost() const { return host; }
  uint16_t GetPort() const { return port; }
  std::string GetSalt() const { return salt; }

 private:
  std::string host;
  uint16_t port = 0;
  std::string salt;
};

// The viewer's picture settings; the defaults are those of a session reply
// that names none.
class VncSettings {
 public:
  VncSettings() = default;
  VncSettings(int32_t quality, int32_t compression, int32_t subsample);

  // Every getter returns the value as stored; nothing here checks its range.
  int32_t GetQuality() const { return quality; }
  int32_t GetCompression() const { return compression; }
  int32_t GetSubsample() const { return subsample; }

 private:
  int32_t quality = 40;
  int32_t compression = 9;
  int32_t subsample = 2;
};

// Everything a started desktop needs, including a full copy of the login and so its password.
class VaskNxSession {
 public:
  // A default-constructed session has an empty host, port 0, no drive shares and the default
  // picture settings.
  VaskNxSession() = default;
  VaskNxSession(std::string host, uint16_t port, std::string cookie, bool tunnel_mode,
                std::string protocol, VaskNxLogin login, DriveShare ftp, DriveShare webdav,
                VncSettings settings, bool websock);

  std::string GetHost() const { return host; }
  uint16_t GetPort() const { return port; }
  std::string GetCookie() const { return cookie; }
  bool GetTunnelMode() const { return tunnel_mode; }
  std::string GetProtocol() const { return protocol; }
  // Returns a copy of the whole login record.
  VaskNxLogin GetLogin() const { return login; }
  // Check the share's port against 0 before using it.
  DriveShare GetFtp() const { return ftp; }
  DriveShare GetWebdav() const { return webdav; }
  VncSettings GetSettings() const { return settings; }
  // Set only through the full constructor; false by default.
  bool IsWebsock() const { return websock; }

 private:
  std::string host;
  uint16_t port = 0;
  std::string cookie;
  bool tunnel_mode = false;
  std::string protocol;
  VaskNxLogin login;
  DriveShare ftp;
  DriveShare webdav;
  VncSettings settings;
  bool websock = false;
};
