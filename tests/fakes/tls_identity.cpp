/*
 * Builds a key and a certificate signed with that same key in memory, then turns both into PEM
 * text. Smart pointers own the OpenSSL objects, so when `check` throws, whatever was made so far
 * is released.
 */
#include "fakes/tls_identity.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace fakes {

namespace {

// The free function is a template argument, so the deleter holds no state and a
// default-constructed one already knows what to call.
template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;

void check(bool ok, const char* what) {
  if (!ok) {
    throw std::runtime_error(std::string("making a test certificate failed: ") + what);
  }
}

// The BIO keeps ownership of the buffer `data` points to and the text has no terminating null, so
// it is copied by length while the BIO is still alive.
std::string drain(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

void add_extension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Issuer and subject are the same certificate because it signs itself.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  // `X509_add_ext` stores a copy, so `extension` still frees its own object; -1 appends at the
  // end.
  check(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

} // namespace

TlsIdentity TlsIdentity::self_signed() {
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");

  Certificate certificate(X509_new());
  check(certificate != nullptr, "certificate");
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  // Starting an hour back keeps the certificate valid for a peer whose clock runs slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(certificate.get(), name);
  X509_set_pubkey(certificate.get(), key.get());
  add_extension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  add_extension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
  // Signing comes last because the signature covers the names, dates, key and extensions set
  // above. The call returns the signature's length, hence the test for more than 0.
  check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signature");

  TlsIdentity identity;
  Bio cert_out(BIO_new(BIO_s_mem()));
  check(cert_out && PEM_write_bio_X509(cert_out.get(), certificate.get()) == 1, "certificate PEM");
  identity.certificate_pem = drain(cert_out.get());
  Bio key_out(BIO_new(BIO_s_mem()));
  // No cipher and no passphrase are given, so the key is written unencrypted.
  check(key_out && PEM_write_bio_PrivateKey(key_out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "key PEM");
  identity.private_key_pem = drain(key_out.get());
  return identity;
}

void TlsIdentity::write_certificate(const std::filesystem::path& file) const {
  std::ofstream out(file, std::ios::binary);
  out << certificate_pem;
  // The flush pushes buffered bytes out, so a file that could not be opened or written throws
  // here.
  check(static_cast<bool>(out.flush()), "writing the certificate");
}

} // namespace fakes
