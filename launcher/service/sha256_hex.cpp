/*
 * Hashes a string's bytes with nettle's SHA-256 and spells the 32-byte digest in lower-case hex.
 */
#include "service/sha256_hex.h"

#include <nettle/sha2.h>

std::string Sha256Hex(const std::string& text) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, sizeof digest, digest);

  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * sizeof digest);
  for (uint8_t byte : digest) {
    // High nibble first: byte 0x3a gives "3a".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xf];
  }
  return hex;
}
