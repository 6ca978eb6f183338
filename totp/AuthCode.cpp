/*
 * Turns a number into the hexadecimal spelling of its decimal digits and back. Encoding writes "3"
 * and the digit for each digit, so 0 becomes "30"; decoding reads two characters at a time and
 * gives up with no number at the first pair that is not a digit.
 */
#include "totp/AuthCode.h"

#include <limits>

#include "common/HexDigit.h"

namespace VelmoraBundle {

std::string AuthCodeEncode(std::uint64_t code) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string digits = std::to_string(code);
    std::string encoded;
    encoded.reserve(digits.size() * 2);
    for (unsigned char c : digits) {
        encoded += hex[c >> 4];
        encoded += hex[c & 0x0F];
    }
    return encoded;
}

std::optional<std::uint64_t> AuthCodeDecode(std::string_view method) {
    if (method.empty() || method.size() % 2 != 0) {
        return std::nullopt;
    }
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t number = 0;
    for (size_t i = 0; i < method.size(); i += 2) {
        int high = HexDigitValue(method[i]);
        int low = HexDigitValue(method[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        int character = high * 16 + low;
        if (character < '0' || character > '9') {
            return std::nullopt;
        }
        auto digit = static_cast<std::uint64_t>(character - '0');
        // Checks before multiplying, as the product could wrap: 18446744073709551615 passes, while
        // a last digit of 6 finds 1844674407370955161 above the bound 1844674407370955160.
        if (number > (limit - digit) / 10) {
            return std::nullopt;
        }
        number = number * 10 + digit;
    }
    return number;
}

} // namespace VelmoraBundle
