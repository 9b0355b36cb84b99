// Throw-away TLS identities for loopback HTTPS peers, made with OpenSSL when a test needs one, so no key or
// certificate that could expire lives in the tree.
#pragma once

#include <filesystem>
#include <string>

namespace fakes {

/// A self-signed server certificate for 127.0.0.1 and "localhost" (subject alternative names), valid
/// from an hour ago for a day, with its P-256 private key. Both in PEM form.
struct TlsIdentity {
  std::string certificate_pem;
  std::string private_key_pem;

  static TlsIdentity self_signed();
  /// Writes the certificate alone to `file`: a CA bundle that trusts exactly this server.
  void write_certificate(const std::filesystem::path& file) const;
};

} // namespace fakes
