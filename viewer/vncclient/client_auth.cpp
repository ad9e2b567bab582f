#include "vncclient/client_auth.h"

#include <nettle/des.h>

namespace vncclient {

Status ClientAuthNone::Handshake(NetConn&, Reader&) { return {}; }

uint8_t PasswordAuth::reverseBits(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) {
    r = static_cast<uint8_t>(r << 1 | (b & 1));
    b >>= 1;
  }
  return r;
}

Result<std::array<uint8_t, 16>> PasswordAuth::encrypt(const std::string& password,
                                                      const std::array<uint8_t, 16>& challenge) {
  uint8_t key[DES_KEY_SIZE] = {};
  for (size_t i = 0; i < DES_KEY_SIZE && i < password.size(); ++i) {
    key[i] = reverseBits(static_cast<uint8_t>(password[i]));
  }
  des_ctx ctx;
  // The result only flags weak keys (an empty password gives one); the key
  // is set all the same, and the server expects exactly this cipher.
  (void)des_set_key(&ctx, key);
  std::array<uint8_t, 16> response;
  des_encrypt(&ctx, challenge.size(), response.data(), challenge.data());
  return response;
}

Status PasswordAuth::Handshake(NetConn& c, Reader& r) {
  std::array<uint8_t, 16> challenge;
  if (Status s = r.ReadFull(challenge.data(), challenge.size()); !s) return s;
  auto response = encrypt(Password, challenge);
  if (!response) return response.error();
  return c.WriteAll(response->data(), response->size());
}

}  // namespace vncclient
