/*
 * Turns a certificate, given as PEM or DER, into the pin of its public key. Both entry points only
 * parse; pinOf does the encoding, hashing and Base64 for either form, and a failed parse reaches
 * it as a null certificate that yields the empty pin.
 */
#include "platform/PublicKeyPin.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <memory>

namespace VelmoraBundle::platform {

namespace {

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

std::string pinOf(const Certificate& certificate) {
    if (!certificate) {
        return {};
    }
    // With a null pointer, OpenSSL allocates the output buffer itself, hence the OPENSSL_free
    // after hashing.
    unsigned char* der = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate.get()), &der);
    if (length <= 0) {
        return {};
    }
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<std::size_t>(length), digest);
    OPENSSL_free(der);
    // The Base64 of 32 bytes: 44 characters and the terminating NUL that the coder writes.
    unsigned char text[45];
    // The returned count leaves out the NUL, so a pin has 8 + 44 = 52 characters.
    const int written = EVP_EncodeBlock(text, digest, sizeof digest);
    return "sha256//" + std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(written));
}

} // namespace

std::string PublicKeyPinOfPem(std::string_view pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> input(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())),
                                                    BIO_free);
    return pinOf(
        Certificate(input ? PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr) : nullptr, X509_free));
}

std::string PublicKeyPinOfDer(std::string_view der) {
    // d2i_X509 advances the pointer it is given, so it gets a local one.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    return pinOf(Certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())), X509_free));
}

} // namespace VelmoraBundle::platform
