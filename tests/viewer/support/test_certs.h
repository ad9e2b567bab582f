// Certificates for TLS tests, made with the openssl program: a test CA with a
// server certificate for localhost and 127.0.0.1, a server certificate for
// another name signed by the same CA, and an unrelated CA.
#pragma once

#include <string>

#include "process.h"

namespace testsupport {

struct TestCerts {
  TestCerts();

  TempDir dir;
  std::string caPem;      // the test CA; trust it through SSL_CERT_FILE
  std::string serverPem;  // localhost, 127.0.0.1
  std::string serverKey;
  std::string wrongNamePem;  // wrong.example only
  std::string wrongNameKey;
  std::string otherCaPem;  // a CA that signed none of them
};

// Made once per test program.
const TestCerts& Certs();

// Sets SSL_CERT_FILE to caFile (unset when empty) and unsets SSL_CERT_DIR, so
// that OpenSSL's default trust is exactly that file.
void TrustOnly(const std::string& caFile);

}  // namespace testsupport
