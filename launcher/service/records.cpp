/*
 * Constructors of the value records: each moves its string and record parameters into the members
 * and copies the scalar ones.
 */
#include "service/records.h"

#include <utility>

// The three bools are adjacent in the parameter list (tunnel_mode, enable_ftp and enable_webdav),
// so a call site that swaps them still compiles.
VaskNxLogin::VaskNxLogin(std::string username, std::string password, std::string serial,
                         std::string client_version, std::string printing, std::string branding,
                         int32_t depth, bool tunnel_mode, std::string protocol, bool enable_ftp,
                         bool enable_webdav, std::string link)
    : username(std::move(username)),
      password(std::move(password)),
      serial(std::move(serial)),
      client_version(std::move(client_version)),
      printing(std::move(printing)),
      branding(std::move(branding)),
      depth(depth),
      tunnel_mode(tunnel_mode),
      protocol(std::move(protocol)),
      enable_ftp(enable_ftp),
      enable_webdav(enable_webdav),
      link(std::move(link)) {}

VaskNxServer::VaskNxServer(std::string host, std::string ip, uint16_t port)
    : host(std::move(host)), ip(std::move(ip)), port(port) {}

DriveShare::DriveShare(std::string host, uint16_t port, std::string salt)
    : host(std::move(host)), port(port), salt(std::move(salt)) {}

VncSettings::VncSettings(int32_t quality, int32_t compression, int32_t subsample)
    : quality(quality), compression(compression), subsample(subsample) {}

// `login`, `ftp` and `webdav` are moved in, while `settings` holds only three ints and is copied.
VaskNxSession::VaskNxSession(std::string host, uint16_t port, std::string cookie, bool tunnel_mode,
                             std::string protocol, VaskNxLogin login, DriveShare ftp,
                             DriveShare webdav, VncSettings settings, bool websock)
    : host(std::move(host)),
      port(port),
      cookie(std::move(cookie)),
      tunnel_mode(tunnel_mode),
      protocol(std::move(protocol)),
      login(std::move(login)),
      ftp(std::move(ftp)),
      webdav(std::move(webdav)),
      settings(settings),
      websock(websock) {}
