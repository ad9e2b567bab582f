/*
 * Builds the test certificates in a temporary folder by running the openssl program. Each run is
 * logged to openssl.log there, and any failure is thrown as an exception naming the subcommand.
 * The CAs must exist before the server certificates, since makeServer signs with ca.pem and ca.key
 * from the same folder. Certs builds the set once, on its first call, and TrustOnly points
 * OpenSSL's default trust at one CA file through the environment.
 */
#include "test_certs.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

void openssl(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "openssl");
  if (Run(args, dir / "openssl.log") != 0) {
    throw std::runtime_error("openssl " + args[1] + " failed; see " + (dir / "openssl.log"));
  }
}

void makeCa(const TempDir& dir, const std::string& name) {
  // Makes a self-signed P-256 key and certificate without a passphrase, valid for 30 days and
  // marked as a CA allowed to sign certificates and CRLs.
  openssl(dir, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-days", "30", "-subj", "/CN=" + name, "-keyout", dir / (name + ".key"),
                "-out", dir / (name + ".pem"), "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
}

void makeServer(const TempDir& dir, const std::string& name, const std::string& san) {
  const std::string ext = dir / (name + ".ext");
  // The extension file carries the subject alternative names that the client checks, and limits
  // the certificate to server use.
  std::ofstream(ext) << "subjectAltName=" << san
                     << "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
  openssl(dir,
          {"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
           "/CN=" + name, "-keyout", dir / (name + ".key"), "-out", dir / (name + ".csr")});
  openssl(dir, {"x509", "-req", "-in", dir / (name + ".csr"), "-CA", dir / "ca.pem", "-CAkey",
                dir / "ca.key", "-CAcreateserial", "-days", "30", "-extfile", ext, "-out",
                dir / (name + ".pem")});
}

}  // namespace

TestCerts::TestCerts() {
  makeCa(dir, "ca");
  makeCa(dir, "otherca");
  makeServer(dir, "server", "DNS:localhost,IP:127.0.0.1");
  makeServer(dir, "wrongname", "DNS:wrong.example");
  caPem = dir / "ca.pem";
  otherCaPem = dir / "otherca.pem";
  serverPem = dir / "server.pem";
  serverKey = dir / "server.key";
  wrongNamePem = dir / "wrongname.pem";
  wrongNameKey = dir / "wrongname.key";
}

const TestCerts& Certs() {
  static const TestCerts certs;
  return certs;
}

void TrustOnly(const std::string& caFile) {
  if (caFile.empty()) {
    unsetenv("SSL_CERT_FILE");
  } else {
    setenv("SSL_CERT_FILE", caFile.c_str(), 1);
  }
  unsetenv("SSL_CERT_DIR");
}

}  // namespace testsupport
