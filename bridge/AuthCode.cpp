// Placeholder until the authentication-code helper lands.
#include "bridge/AuthCode.h"

#include <cctype>

namespace VelmoraBundle {

std::string AuthCodeEncode(std::uint64_t code) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const char digit : std::to_string(code)) {
        text += digits[static_cast<unsigned char>(digit) >> 4];
        text += digits[static_cast<unsigned char>(digit) & 0xF];
    }
    return text;
}

std::optional<std::uint64_t> AuthCodeDecode(const std::string& text) {
    if (text.empty() || text.size() % 2 != 0 || text.size() > 38) {
        return std::nullopt;
    }
    std::uint64_t code = 0;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            return std::nullopt;
        }
        const int character = std::stoi(text.substr(i, 2), nullptr, 16);
        if (character < '0' || character > '9') {
            return std::nullopt;
        }
        code = code * 10 + static_cast<std::uint64_t>(character - '0');
    }
    return code;
}

} // namespace VelmoraBundle
