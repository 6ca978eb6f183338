#include "childapp/AuthCode.h"

namespace VelmoraBundle::childapp {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Codes have six digits; a few leading zeros are tolerated, twenty digits could overflow.
constexpr std::size_t maximumDigits = 18;

} // namespace

std::string EncodeAuthCode(std::uint64_t code) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string encoded;
    for (char digit : std::to_string(code)) {
        encoded += hex[(digit >> 4) & 0xF];
        encoded += hex[digit & 0xF];
    }
    return encoded;
}

std::optional<std::uint64_t> DecodeAuthCode(std::string_view text) {
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > maximumDigits) {
        return std::nullopt;
    }
    std::uint64_t code = 0;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        const int character = high * 16 + low;
        if (character < '0' || character > '9') {
            return std::nullopt;
        }
        code = code * 10 + static_cast<std::uint64_t>(character - '0');
    }
    return code;
}

} // namespace VelmoraBundle::childapp
