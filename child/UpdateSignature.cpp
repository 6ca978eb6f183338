#include "child/UpdateSignature.h"

#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

#include <openssl/evp.h>

#include "common/Base64.h"

namespace VelmoraBundle {

namespace {

constexpr std::size_t publicKeyBytes = 32;
constexpr std::size_t signatureBytes = 64;
// The signature is a few dozen bytes beside the download; a server that takes longer than this
// to send it is as good as absent.
constexpr int signatureTimeoutSeconds = 10;

struct PKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string_view trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// The bytes of Base64 text that must decode to exactly `size` bytes; `what` names it in the error.
std::string decodeExactly(std::string_view text, std::size_t size, const std::string& what) {
    std::string bytes;
    try {
        bytes = Base64Decode(trimmed(text));
    } catch (const Base64Error&) {
        throw SignatureError("The " + what + " is not Base64 text.");
    }
    if (bytes.size() != size) {
        throw SignatureError("The " + what + " is " + std::to_string(bytes.size()) +
                             " bytes long instead of " + std::to_string(size) + ".");
    }
    return bytes;
}

std::string fileBytes(const std::filesystem::path& file) {
    const std::string failure = "Unable to read " + file.string() + " to check its signature.";
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    std::ifstream stream(file, std::ios::binary);
    if (error || !stream) {
        throw SignatureError(failure);
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::size_t>(stream.gcount()) != bytes.size()) {
        throw SignatureError(failure);
    }
    return bytes;
}

} // namespace

void VerifyFileSignature(const std::string& publicKey, const std::filesystem::path& file,
                         const std::string& signature) {
    const std::string rawKey = decodeExactly(publicKey, publicKeyBytes, "update public key");
    const std::string rawSignature = decodeExactly(signature, signatureBytes, "update signature");

    std::unique_ptr<EVP_PKEY, PKeyDeleter> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(rawKey.data()), rawKey.size()));
    if (!pkey) {
        throw SignatureError("The update public key is not an Ed25519 key.");
    }
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        throw SignatureError("Unable to prepare the signature check.");
    }
    const std::string bytes = fileBytes(file);
    const int verified = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char*>(rawSignature.data()), rawSignature.size(),
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (verified != 1) {
        throw SignatureError("The signature of " + file.filename().string() +
                             " does not match the update public key.");
    }
}

void VerifyDownloadSignature(platform::HttpClient& client, const std::string& publicKey,
                             const std::filesystem::path& file, const std::string& downloadURL) {
    const std::string signatureURL = downloadURL + ".sig";
    std::string signature;
    int status = 0;
    try {
        auto connection = client.CreateConnection();
        signature = connection->Send("GET", signatureURL, signatureTimeoutSeconds);
        status = connection->HTTPStatusCode();
    } catch (const std::exception& failure) {
        throw SignatureError("Unable to fetch the signature " + signatureURL + ": " + failure.what());
    }
    if (status != 200) {
        throw SignatureError("Unable to fetch the signature " + signatureURL + ": HTTP status " +
                             std::to_string(status) + ".");
    }
    VerifyFileSignature(publicKey, file, signature);
}

} // namespace VelmoraBundle
