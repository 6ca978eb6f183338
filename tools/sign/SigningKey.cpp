/*
 * Makes, loads and uses an Ed25519 key through OpenSSL. Generate and Load each hand a raw EVP_PKEY
 * to a SigningKey, which owns it from then on. SignRelease describes a file in a statement and
 * passes the statement's lines to Sign, so the signature covers the file through its size and
 * SHA-256. OpenSSL failures leave here as KeyError.
 */
#include "tools/sign/SigningKey.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include "child/UpdateSignature.h"
#include "common/Base64.h"
#include "platform/Errors.h"
#include "platform/File.h"

namespace VelmoraBundle::sign {

namespace {

struct BioDeleter {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using Bio = std::unique_ptr<BIO, BioDeleter>;

struct PKeyContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// The failure with OpenSSL's reason appended, when it gave one.
KeyError openSslError(const std::string& message) {
    // The queue gives its oldest entry first; clearing the rest keeps a later failure from
    // reporting a reason left over from this one.
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return KeyError(message);
    }
    char reason[256];
    ERR_error_string_n(code, reason, sizeof reason);
    return KeyError(message + " (" + reason + ")");
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        throw KeyError("Unable to read " + file.string() + ".");
    }
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    if (stream.bad()) {
        throw KeyError("Unable to read " + file.string() + ".");
    }
    return bytes.str();
}

} // namespace

SigningKey SigningKey::Generate() {
    std::unique_ptr<EVP_PKEY_CTX, PKeyContextDeleter> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* created = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &created) != 1) {
        throw openSslError("Unable to create an Ed25519 key.");
    }
    return SigningKey(created);
}

SigningKey SigningKey::Load(const std::filesystem::path& pemFile) {
    const std::string text = readAll(pemFile);
    // The BIO reads text in place without copying it, so text has to outlive bio; the order of
    // declaration sees to that.
    Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) {
        throw openSslError("Unable to read " + pemFile.string() + ".");
    }
    // An encrypted key asks for its pass phrase on the terminal.
    EVP_PKEY* loaded = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    if (!loaded) {
        throw openSslError(pemFile.string() + " holds no private key.");
    }
    // The key takes ownership before the type check, so the throw below also frees it.
    SigningKey key(loaded);
    if (EVP_PKEY_id(loaded) != EVP_PKEY_ED25519) {
        throw KeyError(pemFile.string() + " holds a private key that is not an Ed25519 key.");
    }
    return key;
}

std::string SigningKey::PrivatePem() const {
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        throw openSslError("Unable to write the private key.");
    }
    char* data = nullptr;
    // data points into the BIO's own buffer, so the text is copied by size before bio is freed.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string SigningKey::PublicKey() const {
    std::string raw(32, '\0');
    // size goes in as the room in the buffer and comes back as the bytes written; a length other
    // than 32 counts as a failure.
    std::size_t size = raw.size();
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size) != 1 ||
        size != raw.size()) {
        throw openSslError("Unable to read the public key.");
    }
    return Base64Encode(raw);
}

std::string SigningKey::Sign(std::string_view bytes) const {
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    // The digest is null because Ed25519 does its own hashing, and the whole input goes in through
    // one EVP_DigestSign call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != 1 ||
        size != signature.size()) {
        throw openSslError("Unable to sign.");
    }
    return Base64Encode(signature);
}

std::string SigningKey::SignRelease(const std::filesystem::path& file, const std::string& role,
                                    std::int64_t version) const {
    platform::File opened;
    std::uint64_t size = 0;
    try {
        // Size and hash are taken through the same open file, so they describe one file even if
        // the path is replaced meanwhile.
        opened = platform::File::OpenForReading(file);
        size = opened.Size();
    } catch (const IOError&) {
        throw KeyError("Unable to read " + file.string() + ".");
    }
    ReleaseStatement statement;
    statement.Role = role;
    statement.Version = version;
    statement.Size = static_cast<std::int64_t>(size);
    statement.Sha256 = FileSha256(opened);
    return ReleaseStatementFile(statement, Sign(ReleaseStatementLines(statement)));
}

void WritePrivateFile(const std::filesystem::path& file, const std::string& text) {
    struct Descriptor {
        int number;
        ~Descriptor() {
            if (number >= 0) {
                ::close(number);
            }
        }
    };
    // O_EXCL makes creation fail when the path exists, even as a symbolic link. Mode 0600 applies
    // from the moment of creation, so no later change of permissions is needed.
    Descriptor descriptor{::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (descriptor.number < 0) {
        throw KeyError("Unable to create " + file.string() + ": " + std::strerror(errno));
    }
    std::size_t written = 0;
    // write may take only part of the text: with 119 bytes to write and 100 taken, the next round
    // starts at offset 100 for the remaining 19. A call interrupted by a signal is simply
    // repeated.
    while (written < text.size()) {
        const ssize_t count = ::write(descriptor.number, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            throw KeyError("Unable to write " + file.string() + ": " + std::strerror(errno));
        }
        written += static_cast<std::size_t>(count);
    }
    // Closing by hand makes a late write error visible, which the destructor would drop. Setting
    // number to -1 even after a failed close keeps the destructor from closing the same number
    // twice.
    const int closed = ::close(descriptor.number);
    descriptor.number = -1;
    if (closed != 0) {
        throw KeyError("Unable to write " + file.string() + ": " + std::strerror(errno));
    }
}

} // namespace VelmoraBundle::sign
