/*
 * Builds a self-signed authority in memory and uses its key to sign server certificates, each with
 * a fresh key. Both kinds follow one path: a bare certificate with key, dates and subject, then
 * the issuer name, then extensions, and the signature last because it covers all the rest. Any
 * failed step that is checked throws, so the caller gets no half-made identity.
 */
#include "tests/support/TestAuthority.h"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <stdexcept>

namespace tessarine::testing {

namespace {

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

std::unique_ptr<EVP_PKEY, KeyDeleter> NewKey() {
  std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key");
  return key;
}

// The context supplies what some values are computed from: "hash" digests the public key of cert,
// and "keyid" copies the key identifier of issuer. So cert needs its key, and issuer its own
// identifier, beforehand.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, value);
  // The certificate takes a copy, so the extension is still freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

std::unique_ptr<X509, X509Deleter> NewCertificate(EVP_PKEY* key, const char* commonName,
                                                  long validFrom, long validTo) {
  // Shared by authority and server certificates, so no two from this process carry the same serial
  // number.
  static std::atomic<long> serial{1};
  std::unique_ptr<X509, X509Deleter> cert(X509_new());
  Check(cert != nullptr, "certificate");
  // The field counts from zero: 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), validFrom);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), validTo);
  X509_set_pubkey(cert.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  return cert;
}

}  // namespace

TestAuthority::TestAuthority() : key_(NewKey()) {
  certificate_ = NewCertificate(key_.get(), "Tessarine Test Authority", -3600, 2 * 86400);
  X509* ca = certificate_.get();
  // Subject and issuer are the same name, as a self-signed root requires.
  X509_set_issuer_name(ca, X509_get_subject_name(ca));
  AddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(ca, ca, NID_subject_key_identifier, "hash");
  Check(X509_sign(ca, key_.get(), EVP_sha256()) > 0, "sign authority");

  BIO* bio = BIO_new(BIO_s_mem());
  Check(bio && PEM_write_bio_X509(bio, ca) == 1, "PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  // data points into the BIO's own buffer, so the text is copied out before the BIO is freed.
  pem_.assign(data, static_cast<size_t>(size));
  BIO_free(bio);
}

ServerIdentity TestAuthority::Issue(const std::string& ipAddress, long validFrom,
                                    long validTo) const {
  ServerIdentity identity;
  identity.key = NewKey();
  identity.certificate = NewCertificate(identity.key.get(), ipAddress.c_str(), validFrom, validTo);
  X509* cert = identity.certificate.get();
  // A client finds the authority by this name, so it must equal the authority's subject.
  X509_set_issuer_name(cert, X509_get_subject_name(certificate_.get()));
  AddExtension(cert, certificate_.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert, certificate_.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(cert, certificate_.get(), NID_authority_key_identifier, "keyid:always");
  AddExtension(cert, certificate_.get(), NID_subject_alt_name, ("IP:" + ipAddress).c_str());
  Check(X509_sign(cert, key_.get(), EVP_sha256()) > 0, "sign server certificate");
  return identity;
}

}  // namespace tessarine::testing
