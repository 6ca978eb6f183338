#pragma once
// Detached Ed25519 signatures of downloaded updates. Every file a manifest names is signed by its
// publisher; the signature lies beside it at the download URL + ".sig" as Base64 of the 64 raw
// signature bytes, and the public key is Base64 of its 32 raw bytes.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/Http.h"

namespace VelmoraBundle {

// A signature that is missing, malformed or made by another key, or a public key that cannot be
// read. The message says which.
class SignatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks the bytes of file against signature (Base64, surrounding white space ignored) with
// publicKey. Raises SignatureError when they do not match.
void VerifyFileSignature(const std::string& publicKey, const std::filesystem::path& file,
                         const std::string& signature);

// Fetches downloadURL + ".sig" with client and checks file against it. Raises SignatureError
// when the signature cannot be fetched (any status but 200) or does not match.
void VerifyDownloadSignature(platform::HttpClient& client, const std::string& publicKey,
                             const std::filesystem::path& file, const std::string& downloadURL);

} // namespace VelmoraBundle
