#pragma once
// A certificate authority of a test's own and a server certificate for 127.0.0.1 issued by it,
// so that a loopback HTTPS server is trusted by a client told to trust the authority and by no
// other.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace VelmoraBundle::test {

class TestCertificateAuthority {
public:
    // Writes the authority's certificate to authority.pem in the folder, for the client to trust;
    // the server's certificate and key stay in memory, for the server.
    explicit TestCertificateAuthority(const std::filesystem::path& folder)
        : AuthorityFile(folder / "authority.pem") {
        Key authorityKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
        serverKey.reset(EVP_EC_gen("P-256"));
        check(authorityKey && serverKey, "keys");
        Certificate authority = make("VelmoraBundle Test Authority", authorityKey.get(), nullptr);
        addExtension(authority.get(), authority.get(), NID_basic_constraints, "critical,CA:TRUE");
        addExtension(authority.get(), authority.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        sign(authority.get(), authorityKey.get());

        server = make("127.0.0.1", serverKey.get(), authority.get());
        addExtension(server.get(), authority.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        addExtension(server.get(), authority.get(), NID_basic_constraints, "critical,CA:FALSE");
        addExtension(server.get(), authority.get(), NID_ext_key_usage, "serverAuth");
        sign(server.get(), authorityKey.get());

        File file(std::fopen(AuthorityFile.c_str(), "w"), std::fclose);
        check(file && PEM_write_X509(file.get(), authority.get()) == 1, "authority file");
    }

    X509* ServerCertificate() const { return server.get(); }
    EVP_PKEY* ServerKey() const { return serverKey.get(); }
    std::filesystem::path AuthorityFile;

private:
    using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
    using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;
    using File = std::unique_ptr<FILE, decltype(&std::fclose)>;

    static void check(bool ok, const char* what) {
        if (!ok) {
            throw std::runtime_error(std::string("cannot make the test certificates: ") + what);
        }
    }

    // A certificate for the subject's key, issued by `issuer` (null: by itself), not yet signed.
    static Certificate make(const char* commonName, EVP_PKEY* subjectKey, X509* issuer) {
        Certificate certificate(X509_new(), X509_free);
        check(certificate && X509_set_version(certificate.get(), 2) == 1, "certificate");
        std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
        check(serial && BN_rand(serial.get(), 64, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) == 1 &&
                  BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(certificate.get())) != nullptr,
              "serial");
        check(X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) != nullptr &&
                  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600) != nullptr,
              "validity");
        X509_NAME* name = X509_get_subject_name(certificate.get());
        check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) == 1,
              "name");
        check(X509_set_issuer_name(certificate.get(), issuer ? X509_get_subject_name(issuer) : name) == 1,
              "issuer");
        check(X509_set_pubkey(certificate.get(), subjectKey) == 1, "public key");
        return certificate;
    }

    static void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
        std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
            X509V3_EXT_conf_nid(nullptr, &context, nid, value), X509_EXTENSION_free);
        check(extension && X509_add_ext(certificate, extension.get(), -1) == 1, "extension");
    }

    static void sign(X509* certificate, EVP_PKEY* issuerKey) {
        check(X509_sign(certificate, issuerKey, EVP_sha256()) > 0, "signature");
    }

    Certificate server{nullptr, X509_free};
    Key serverKey{nullptr, EVP_PKEY_free};
};

} // namespace VelmoraBundle::test
