#pragma once
// Signed release statements. Every file a manifest names has one beside it, at the download URL +
// ".release" (".sig" beside it stays free for the bare signature that earlier hosts read): a few lines of
// text that say what the file is (its role, its version, its size and its SHA-256) and the publisher's
// Ed25519 signature of those lines. The host checks the statement before it downloads anything, bounds the
// download by the size it states, and installs the file only when its bytes have that hash. The public key is
// Base64 of its 32 raw bytes.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/File.h"

namespace VelmoraBundle {

// A statement that is missing, malformed or signed by another key, a public key that cannot be
// read, or a file that is not the one the statement describes. The message says which.
class SignatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the publisher says about one download.
struct ReleaseStatement {
    // "child" for a child application archive, "host" for a host installer.
    std::string Role;
    std::int64_t Version = 0;
    std::int64_t Size = 0;
    // 64 lower-case hexadecimal digits.
    std::string Sha256;
};

// The lines that the publisher signs, each ending in "\n":
//   velmorabundle-release 1
//   role child
//   version 3
//   size 1234
//   sha256 <64 hex digits>
std::string ReleaseStatementLines(const ReleaseStatement& statement);

// The statement file: the lines, then "signature " and Base64 of the 64-byte Ed25519 signature of
// the lines, and "\n".
std::string ReleaseStatementFile(const ReleaseStatement& statement, std::string_view signatureBase64);

// Reads a statement file and checks its signature with publicKey. Raises SignatureError when the
// text is not a statement in exactly the form above or its signature does not match.
ReleaseStatement ReadReleaseStatement(const std::string& publicKey, std::string_view text);

// The lower-case hexadecimal SHA-256 of everything that can be read from the open file from its
// current position, read in pieces; leaves the position at the end. Raises SignatureError when
// the file cannot be read.
std::string FileSha256(const platform::File& file);

// Raises SignatureError unless the open file is the one the statement describes (its size and
// hash). The position is at the end afterwards.
void VerifyFileAgainstStatement(const platform::File& file, const ReleaseStatement& statement);
// The same for the file of that name; SignatureError also when it cannot be opened.
void VerifyFileAgainstStatement(const std::filesystem::path& file, const ReleaseStatement& statement);

} // namespace VelmoraBundle
