/*
 * Computes six-digit codes from a shared secret and a 30-second step counter, checks them, and
 * makes backup codes and the otpauth URI for enrolment. Verify reads the clock and goes through
 * Generate, which turns a moment into a step, to generateForStep, where the HMAC is taken. The URI
 * states the digits, algorithm and period, so these have to change together with codeModulus,
 * EVP_sha1 and the step length.
 */
#include "totp/TOTP.h"

#include <array>
#include <new>
#include <stdexcept>

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace VelmoraBundle {

namespace {

constexpr std::uint64_t codeModulus = 1000000;
constexpr int backupCodeDigits = 6;
constexpr char base32Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Percent-encodes every byte of the UTF-8 text except the unreserved characters of RFC 3986.
std::string encodeURIComponent(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (isUnreserved(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0x0F];
        }
    }
    return encoded;
}

// Uniform decimal digits from OpenSSL's generator: bytes of 250 and above are dropped so that
// every digit is equally likely.
class RandomDigits {
public:
    int Next() {
        for (;;) {
            if (position == buffer.size()) {
                refill();
            }
            unsigned char byte = buffer[position++];
            // 250 is 25 times 10, so each digit comes from 25 byte values; keeping 250 to 255
            // would favour 0 to 5.
            if (byte < 250) {
                return byte % 10;
            }
        }
    }

private:
    void refill() {
        if (RAND_bytes(buffer.data(), static_cast<int>(buffer.size())) != 1) {
            throw std::runtime_error("The random-number generator failed.");
        }
        position = 0;
    }
    std::array<unsigned char, 64> buffer{};
    // Starting at the end makes the first Next fill the buffer, so its initial zeros are not used
    // as digits.
    size_t position = buffer.size();
};

} // namespace

TOTP::TOTP(const std::string& secret)
    : Secret(secret), clock([] { return std::chrono::system_clock::now(); }) {
    if (secret.empty()) {
        throw std::invalid_argument("Invalid TOTP Secret supplied.");
    }
}

// Whole groups of 5 bits are written as they fill up, and a rest is filled with zero bits on the
// right, without "=" signs. The byte 0xFF gives 31, "7", and leaves 3 bits; shifted by 2 they are
// 28, "4", so the text is "74".
std::string TOTP::Base32Encode(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    text.reserve((bytes.size() * 8 + 4) / 5);
    unsigned int bits = 0; // pending bits, right-aligned
    int count = 0;
    for (std::uint8_t byte : bytes) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= 5) {
            count -= 5;
            text += base32Alphabet[(bits >> count) & 0x1F];
        }
        bits &= (1u << count) - 1;
    }
    if (count > 0) {
        text += base32Alphabet[(bits << (5 - count)) & 0x1F];
    }
    return text;
}

std::uint64_t TOTP::generateForStep(std::int64_t step) const {
    // The counter is held in 32 bits, as the reference algorithm holds it.
    auto counter = static_cast<std::uint32_t>(step);
    std::array<unsigned char, 8> message{};
    // The counter goes in big-endian, its low byte last, and the upper four bytes stay zero.
    for (int i = 0; i < 4; ++i) {
        message[7 - i] = static_cast<unsigned char>(counter >> (8 * i));
    }

    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int digestLength = 0;
    // The key pointer is never null, so an empty secret is an empty key rather than "no key".
    if (HMAC(EVP_sha1(), Secret.data(), static_cast<int>(Secret.size()), message.data(), message.size(),
             digest.data(), &digestLength) == nullptr ||
        digestLength != 20) {
        throw std::runtime_error("HMAC-SHA1 failed.");
    }

    // The low 4 bits of the last byte choose where to read four bytes; the offset is at most 15,
    // so the read ends at byte 18 of 0 to 19. Masking with 0x7F leaves 31 bits. A number of
    // 1234567890 gives the code 567890.
    unsigned offset = digest[19] & 0x0F;
    std::uint32_t number = (static_cast<std::uint32_t>(digest[offset] & 0x7F) << 24) |
                           (static_cast<std::uint32_t>(digest[offset + 1]) << 16) |
                           (static_cast<std::uint32_t>(digest[offset + 2]) << 8) |
                           static_cast<std::uint32_t>(digest[offset + 3]);
    return number % codeModulus;
}

std::vector<std::int64_t> TOTP::GenerateBackupCodes(std::int64_t count) const {
    std::vector<std::int64_t> codes;
    if (count <= 0) {
        return codes;
    }
    codes.reserve(static_cast<size_t>(count));
    RandomDigits digits;
    for (std::int64_t i = 0; i < count; ++i) {
        // Reading the six digits as one number drops leading zeros, as the text conversion would.
        std::int64_t code = 0;
        for (int d = 0; d < backupCodeDigits; ++d) {
            code = code * 10 + digits.Next();
        }
        codes.push_back(code);
    }
    return codes;
}

std::string TOTP::ToURI(const std::string& first, const std::string& second) const {
    // Encoding each name keeps its own "@" apart from the separator, as it becomes "%40"; Base32
    // text needs no encoding.
    return "otpauth://totp/" + encodeURIComponent(first) + "@" + encodeURIComponent(second) +
           "?secret=" + Base32Encode(std::vector<std::uint8_t>(Secret.begin(), Secret.end())) +
           "&issuer=VelmoraFirewall&digits=6&algorithm=SHA1&period=30";
}

bool TOTP::Verify(std::uint64_t code) const {
    // One reading serves all three comparisons, so they stay adjacent steps. At second 95, which
    // is step 3, the codes of steps 2 to 4 match, those for seconds 60 to 149. An empty clock
    // function falls back to the system clock.
    Moment now = clock ? clock() : std::chrono::system_clock::now();
    constexpr std::chrono::seconds step(30);
    return code == Generate(now) || code == Generate(now - step) || code == Generate(now + step);
}

} // namespace VelmoraBundle
