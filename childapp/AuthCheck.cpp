#include "childapp/AuthCheck.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdexcept>

#include "childapp/AuthCode.h"

namespace VelmoraBundle::childapp {

namespace {

// Private stand-in for TOTP::Generate until the shared TOTP class is in place: RFC 6238 with
// HMAC-SHA1, 30-second steps and 6 digits.
std::uint64_t stepCode(const std::string& secret, std::int64_t step) {
    std::array<unsigned char, 8> message{};
    for (int i = 7; i >= 0; --i) {
        message[static_cast<std::size_t>(i)] = static_cast<unsigned char>(step & 0xFF);
        step >>= 8;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), message.data(), message.size(),
         digest.data(), &length);
    const unsigned offset = digest[length - 1] & 0x0F;
    const std::uint32_t number = (static_cast<std::uint32_t>(digest[offset] & 0x7F) << 24) |
                                 (static_cast<std::uint32_t>(digest[offset + 1]) << 16) |
                                 (static_cast<std::uint32_t>(digest[offset + 2]) << 8) |
                                 static_cast<std::uint32_t>(digest[offset + 3]);
    return number % 1000000;
}

} // namespace

AuthCheck::AuthCheck(const std::string& secret) : secret(secret), clock([] { return std::chrono::system_clock::now(); }) {
    if (secret.empty()) {
        throw std::invalid_argument("Invalid TOTP Secret supplied.");
    }
}

bool AuthCheck::Accepts(std::string_view header) const {
    const auto code = DecodeAuthCode(header);
    if (!code) {
        return false;
    }
    const double seconds = std::chrono::duration<double>(clock().time_since_epoch()).count();
    const auto step = static_cast<std::int64_t>(std::floor(seconds / 30));
    for (std::int64_t candidate : {step, step - 1, step + 1}) {
        if (stepCode(secret, candidate) == *code) {
            return true;
        }
    }
    return false;
}

void AuthCheck::SetClock(std::function<Moment()> clock) { this->clock = std::move(clock); }

} // namespace VelmoraBundle::childapp
