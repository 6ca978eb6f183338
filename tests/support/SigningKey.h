#pragma once
// A throw-away Ed25519 key pair for tests that sign update downloads the way a publisher does.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "child/UpdateSignature.h"
#include "common/Base64.h"

namespace VelmoraBundle::test {

class SigningKey {
public:
    SigningKey() {
        EVP_PKEY* created = nullptr;
        std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
            EVP_PKEY_keygen(context.get(), &created) != 1) {
            throw std::runtime_error("Unable to create a test key.");
        }
        key.reset(created);
    }

    // Base64 of the 32 raw bytes, as a project's UpdatePublicKey holds it.
    std::string PublicKey() const {
        std::string raw(32, '\0');
        std::size_t size = raw.size();
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
        return Base64Encode(raw);
    }

    // Base64 of the 64-byte signature of the bytes (the earlier ".sig" form, for a whole file).
    std::string Sign(std::string_view bytes) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::string raw(64, '\0');
        std::size_t size = raw.size();
        if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
            EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(raw.data()), &size,
                           reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1) {
            throw std::runtime_error("Unable to sign with the test key.");
        }
        return Base64Encode(raw);
    }

    // The release statement file (".release") for a download of these bytes.
    std::string Release(std::string_view bytes, const std::string& role, std::int64_t version) const {
        ReleaseStatement statement = Statement(bytes, role, version);
        return ReleaseStatementFile(statement, Sign(ReleaseStatementLines(statement)));
    }

    // What a publisher states about these bytes.
    static ReleaseStatement Statement(std::string_view bytes, const std::string& role, std::int64_t version) {
        unsigned char digest[32];
        unsigned int length = 0;
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
        static constexpr char digits[] = "0123456789abcdef";
        ReleaseStatement statement;
        statement.Role = role;
        statement.Version = version;
        statement.Size = static_cast<std::int64_t>(bytes.size());
        for (unsigned char byte : digest) {
            statement.Sha256 += digits[byte >> 4];
            statement.Sha256 += digits[byte & 15];
        }
        return statement;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};
};

} // namespace VelmoraBundle::test
