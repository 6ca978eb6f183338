/*
 * Builds and checks signed release statements, then checks downloaded files against them.
 * ReadReleaseStatement cuts the text into lines in a fixed order, verifies the Ed25519 signature
 * over the bytes before the signature line, and only then returns the fields.
 * VerifyFileAgainstStatement later compares a file's size and SHA-256 with those fields. Failures
 * of parsing, OpenSSL setup and file access that are handled here surface as SignatureError, so a
 * caller has one type to catch.
 */
#include "child/UpdateSignature.h"

#include <cerrno>
#include <charconv>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "common/Base64.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

namespace VelmoraBundle {

namespace {

constexpr std::size_t publicKeyBytes = 32;
constexpr std::size_t signatureBytes = 64;
// Includes its newline, so a first line with anything after the 1 is refused.
constexpr std::string_view header = "velmorabundle-release 1\n";

struct PKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Strips white space at both ends, so a key stored with a trailing newline still decodes. The
// result is a view into `text` and must not outlive it.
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
    // OpenSSL is later handed these bytes with their length, so a wrong size is reported here,
    // where the message can name the value and both lengths.
    if (bytes.size() != size) {
        throw SignatureError("The " + what + " is " + std::to_string(bytes.size()) +
                             " bytes long instead of " + std::to_string(size) + ".");
    }
    return bytes;
}

// Being noreturn, it lets the parsers go on after a failed check as if the value were good.
[[noreturn]] void malformed(const std::string& why) {
    throw SignatureError("The release statement is malformed: " + why);
}

// The value of the next line, which must be "name value\n"; moves `text` past it.
std::string_view takeLine(std::string_view& text, std::string_view name) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) {
        malformed("the line \"" + std::string(name) + "\" is missing.");
    }
    const std::string_view line = text.substr(0, end);
    // The length test comes first: it keeps line[name.size()] in range and refuses an empty value.
    // For "size 1234" the name takes 4 characters, the space is at index 4 and the value starts at
    // 5; "size " has just 5 characters and fails.
    if (line.size() <= name.size() + 1 || line.substr(0, name.size()) != name || line[name.size()] != ' ') {
        malformed("expected the line \"" + std::string(name) + "\".");
    }
    text.remove_prefix(end + 1);
    return line.substr(name.size() + 1);
}

// Accepts the whole text or nothing: "12a" stops before its end, and a value beyond 64 bits sets
// `error`. A leading minus sign gets through, hence the separate check for a negative size in
// ReadReleaseStatement.
std::int64_t number(std::string_view text, std::string_view name) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        malformed("\"" + std::string(name) + "\" is not a whole number.");
    }
    return value;
}

bool isLowerHex(std::string_view text) {
    return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

} // namespace

// The order and spacing must match what ReadReleaseStatement takes apart, since the signature
// covers these exact bytes. Values are written unescaped, so a role must not contain a newline.
std::string ReleaseStatementLines(const ReleaseStatement& statement) {
    return std::string(header) + "role " + statement.Role + "\nversion " + std::to_string(statement.Version) +
           "\nsize " + std::to_string(statement.Size) + "\nsha256 " + statement.Sha256 + "\n";
}

std::string ReleaseStatementFile(const ReleaseStatement& statement, std::string_view signatureBase64) {
    return ReleaseStatementLines(statement) + "signature " + std::string(signatureBase64) + "\n";
}

ReleaseStatement ReadReleaseStatement(const std::string& publicKey, std::string_view text) {
    const std::string rawKey = decodeExactly(publicKey, publicKeyBytes, "update public key");
    if (text.substr(0, header.size()) != header) {
        malformed("it does not start with \"velmorabundle-release 1\".");
    }
    std::string_view rest = text.substr(header.size());
    ReleaseStatement statement;
    // Each call moves `rest` on by one line, so these calls must keep the order of the lines in
    // the file.
    statement.Role = std::string(takeLine(rest, "role"));
    statement.Version = number(takeLine(rest, "version"), "version");
    statement.Size = number(takeLine(rest, "size"), "size");
    statement.Sha256 = std::string(takeLine(rest, "sha256"));
    // Must be taken between the sha256 and signature lines: what `rest` has given up so far is
    // exactly what was signed. With 300 bytes of text and 100 left, it is the first 200. The
    // received bytes are verified, not lines rebuilt from the parsed fields.
    const std::string_view signedLines = text.substr(0, text.size() - rest.size());
    const std::string_view signature = takeLine(rest, "signature");
    if (!trimmed(rest).empty()) {
        malformed("it goes on after its signature.");
    }
    // FileSha256 writes lower case and the hashes are compared as text, so upper-case digits could
    // never match. The length needs its own test because isLowerHex accepts an empty text.
    if (statement.Sha256.size() != 64 || !isLowerHex(statement.Sha256)) {
        malformed("\"sha256\" is not 64 lower-case hexadecimal digits.");
    }
    if (statement.Size < 0) {
        malformed("\"size\" is negative.");
    }
    const std::string rawSignature = decodeExactly(signature, signatureBytes, "update signature");

    std::unique_ptr<EVP_PKEY, PKeyDeleter> pkey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(rawKey.data()), rawKey.size()));
    if (!pkey) {
        throw SignatureError("The update public key is not an Ed25519 key.");
    }
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    // Ed25519 hashes internally, so no digest is named here, and the message has to be passed in
    // one EVP_DigestVerify call rather than in pieces.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) {
        throw SignatureError("Unable to prepare the signature check.");
    }
    const int verified = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char*>(rawSignature.data()), rawSignature.size(),
        reinterpret_cast<const unsigned char*>(signedLines.data()), signedLines.size());
    // A mismatch gives 0 and other errors may give a negative value, so anything but 1 is refused.
    if (verified != 1) {
        throw SignatureError("The release statement's signature does not match the update public key.");
    }
    return statement;
}

std::string FileSha256(const platform::File& file) {
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw SignatureError("Unable to prepare the file's hash.");
    }
    std::vector<char> buffer(256 * 1024);
    while (true) {
        std::size_t read = 0;
        try {
            read = file.ReadSome(buffer.data(), buffer.size());
        } catch (const IOError&) {
            throw SignatureError("Unable to read the download to check it.");
        }
        EVP_DigestUpdate(context.get(), buffer.data(), read);
        // A short read counts as the end. A 600 KiB file arrives as 256, 256 and 88 KiB; one of
        // exactly 256 KiB takes a second read that returns 0 bytes and adds nothing to the hash.
        if (read < buffer.size()) {
            break;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so the byte 0xAF becomes "af".
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 15];
    }
    return hex;
}

// The file must be positioned at its start: the size is that of the whole file, but the hash
// covers only what follows the current position.
void VerifyFileAgainstStatement(const platform::File& file, const ReleaseStatement& statement) {
    std::uint64_t size = 0;
    try {
        size = file.Size();
    } catch (const IOError&) {
        throw SignatureError("Unable to read the download to check it.");
    }
    // The negative test guards the cast, which would turn -1 into a huge unsigned size. Comparing
    // sizes first also spares reading a file that cannot match.
    if (statement.Size < 0 || size != static_cast<std::uint64_t>(statement.Size)) {
        throw SignatureError("The download is " + std::to_string(size) +
                             " bytes long; its release statement says " + std::to_string(statement.Size) +
                             ".");
    }
    if (FileSha256(file) != statement.Sha256) {
        throw SignatureError("The download's SHA-256 is not the one its release statement names.");
    }
}

void VerifyFileAgainstStatement(const std::filesystem::path& file, const ReleaseStatement& statement) {
    platform::File opened;
    try {
        opened = platform::File::OpenForReading(file);
    } catch (const IOError& error) {
        // A folder or a device in the download's place is open to no check.
        if (error.Number == EISDIR || error.Number == EINVAL) {
            throw SignatureError("The download is not a regular file.");
        }
        throw SignatureError("Unable to read " + platform::Utf8FromPath(file) + ".");
    }
    // Size and hash are both taken through this one open file, so replacing the file at that path
    // in between does not mix two files in one check.
    VerifyFileAgainstStatement(opened, statement);
}

} // namespace VelmoraBundle
