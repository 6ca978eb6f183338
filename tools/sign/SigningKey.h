#pragma once
// The publisher's Ed25519 private key: made, kept as a PEM file, and used to sign files.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace VelmoraBundle::sign {

class KeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SigningKey {
public:
    // A new key from the system's random source.
    static SigningKey Generate();
    // Reads an Ed25519 private key from a PEM file (PKCS#8, as Generate writes it). Raises
    // KeyError when the file cannot be read or holds another kind of key.
    static SigningKey Load(const std::filesystem::path& pemFile);

    // The private key as PEM text (unencrypted PKCS#8): the secret the publisher keeps.
    std::string PrivatePem() const;
    // Base64 of the 32 raw public key bytes, the form a project's update public key takes.
    std::string PublicKey() const;
    // Base64 of the 64-byte signature of the bytes.
    std::string Sign(std::string_view bytes) const;
    // The release statement file for the file: its role ("child" or "host"), version, size and
    // SHA-256 (read in pieces), signed; the form of a ".release" file.
    std::string SignRelease(const std::filesystem::path& file, const std::string& role,
                            std::int64_t version) const;

private:
    struct Deleter {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };
    explicit SigningKey(EVP_PKEY* key) : key(key) {}
    std::unique_ptr<EVP_PKEY, Deleter> key;
};

// Writes text into a new file that only its owner can read; raises KeyError when the file
// exists already (a kept key is never overwritten) or cannot be written.
void WritePrivateFile(const std::filesystem::path& file, const std::string& text);

} // namespace VelmoraBundle::sign
