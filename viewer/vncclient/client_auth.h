// The two built-in security types: None and VNC authentication.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vncclient/client.h"

namespace vncclient {

// RFB security type 1: nothing is exchanged.
class ClientAuthNone : public ClientAuth {
 public:
  Status Handshake(NetConn& c, Reader& r) override;
  uint8_t SecurityType() const override { return 1; }
};

// RFB security type 2: the server's 16-byte challenge is DES-encrypted under a
// key made from the first eight bytes of the password.
class PasswordAuth : public ClientAuth {
 public:
  explicit PasswordAuth(std::string password) : Password(std::move(password)) {}

  Status Handshake(NetConn& c, Reader& r) override;
  uint8_t SecurityType() const override { return 2; }

  // VNC keys carry each password byte with its bits in reverse order.
  static uint8_t reverseBits(uint8_t b);
  static Result<std::array<uint8_t, 16>> encrypt(const std::string& password,
                                                 const std::array<uint8_t, 16>& challenge);

  std::string Password;
};

}  // namespace vncclient
