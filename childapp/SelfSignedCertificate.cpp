/*
 * Builds a key and a self-signed certificate in memory with OpenSSL. One X509 object is filled
 * step by step and signed last, because the signature covers everything set before it. A failed
 * step throws through one shared check, and the owning pointers free what was made so far, so the
 * caller gets a complete pair or an exception.
 */
#include "childapp/SelfSignedCertificate.h"

#include <openssl/bn.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <stdexcept>
#include <string>

namespace VelmoraBundle::childapp {

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("cannot make the HTTPS certificate: ") + what);
    }
}

// The certificate is both issuer and subject here because it signs itself. X509_add_ext stores a
// copy, so the local pointer still has to free its own.
void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value), X509_EXTENSION_free);
    check(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
}

} // namespace

SelfSignedCertificate MakeSelfSignedCertificate() {
    SelfSignedCertificate made;
    made.PrivateKey.reset(EVP_EC_gen("P-256"));
    check(made.PrivateKey != nullptr, "key");

    made.Certificate.reset(X509_new());
    X509* certificate = made.Certificate.get();
    // X.509 versions count from zero: 2 means version 3, which extensions require.
    check(certificate != nullptr && X509_set_version(certificate, 2) == 1, "certificate");

    // A random serial keeps certificates of different runs apart for clients that cache them.
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
    check(serial && BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
              BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate)) != nullptr,
          "serial number");

    // Offsets in seconds from now; the hour in the past tolerates a client clock that runs behind.
    check(X509_gmtime_adj(X509_getm_notBefore(certificate), -3600) != nullptr &&
              X509_gmtime_adj(X509_getm_notAfter(certificate), 365L * 24 * 3600) != nullptr,
          "validity");

    X509_NAME* name = X509_get_subject_name(certificate);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0) == 1 &&
              X509_set_issuer_name(certificate, name) == 1,
          "name");
    check(X509_set_pubkey(certificate, made.PrivateKey.get()) == 1, "public key");

    addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    addExtension(certificate, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(certificate, NID_key_usage, "critical,digitalSignature");
    addExtension(certificate, NID_ext_key_usage, "serverAuth");

    // X509_sign returns the signature's length, so success is a positive value, not 1.
    check(X509_sign(certificate, made.PrivateKey.get(), EVP_sha256()) > 0, "signature");
    return made;
}

} // namespace VelmoraBundle::childapp
