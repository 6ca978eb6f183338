#pragma once
// The HTTPS listener's certificate: made at start for 127.0.0.1, kept only in memory.
#include <memory>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace VelmoraBundle::childapp {

struct SelfSignedCertificate {
    std::unique_ptr<X509, decltype(&X509_free)> Certificate{nullptr, X509_free};
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> PrivateKey{nullptr, EVP_PKEY_free};
};

// A fresh P-256 key and a certificate signed with it: subject and issuer "CN=127.0.0.1",
// subjectAltName IP 127.0.0.1 and DNS localhost, for server authentication, valid from an hour
// ago for a year. Raises std::runtime_error when OpenSSL fails.
SelfSignedCertificate MakeSelfSignedCertificate();

} // namespace VelmoraBundle::childapp
