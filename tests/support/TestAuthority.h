// A certificate authority made at run time for one test process, and server certificates it
// issues for loopback addresses, so that nothing that expires is kept in the repository.
// OpenSSL's API only; test thread only.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace tessarine::testing {

struct X509Deleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// A certificate and its private key, as a TLS server needs them.
struct ServerIdentity {
  std::unique_ptr<X509, X509Deleter> certificate;
  std::unique_ptr<EVP_PKEY, KeyDeleter> key;
};

class TestAuthority {
 public:
  TestAuthority();

  // The authority's own certificate, PEM: what a client trusts to accept what it issued.
  const std::string& pem() const { return pem_; }

  // A server certificate for one IP address, valid from validFrom to validTo seconds from now.
  ServerIdentity Issue(const std::string& ipAddress, long validFrom = -3600,
                       long validTo = 86400) const;

 private:
  std::unique_ptr<X509, X509Deleter> certificate_;
  std::unique_ptr<EVP_PKEY, KeyDeleter> key_;
  std::string pem_;
};

}  // namespace tessarine::testing
