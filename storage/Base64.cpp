#include "storage/Base64.h"

#include <array>

namespace VelmoraBundle {

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<signed char, 256> decodeTable() {
    std::array<signed char, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    }
    return table;
}
constexpr auto decoding = decodeTable();
} // namespace

std::string Base64Encode(std::string_view bytes, std::size_t lineLength) {
    const std::size_t characters = (bytes.size() + 2) / 3 * 4;
    const std::size_t breaks = lineLength && characters ? (characters - 1) / lineLength : 0;
    std::string text;
    text.resize(characters + breaks);
    char* out = text.data();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t whole = bytes.size() / 3 * 3;
    std::size_t column = 0;
    auto put = [&](char c) {
        if (lineLength && column == lineLength) {
            *out++ = '\n';
            column = 0;
        }
        *out++ = c;
        ++column;
    };
    for (std::size_t i = 0; i < whole; i += 3) {
        const unsigned value = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        put(alphabet[value >> 18]);
        put(alphabet[(value >> 12) & 63]);
        put(alphabet[(value >> 6) & 63]);
        put(alphabet[value & 63]);
    }
    const std::size_t rest = bytes.size() - whole;
    if (rest) {
        const unsigned value = (in[whole] << 16) | (rest == 2 ? in[whole + 1] << 8 : 0);
        put(alphabet[value >> 18]);
        put(alphabet[(value >> 12) & 63]);
        put(rest == 2 ? alphabet[(value >> 6) & 63] : '=');
        put('=');
    }
    return text;
}

std::string Base64Decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    unsigned value = 0;
    int count = 0;
    int padding = 0;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t') {
            continue;
        }
        if (c == '=') {
            ++padding;
            if (padding > 2) {
                throw Base64Error("too much padding");
            }
            continue;
        }
        const int digit = decoding[static_cast<unsigned char>(c)];
        if (digit < 0) {
            throw Base64Error("a character outside the Base64 alphabet");
        }
        if (padding) {
            throw Base64Error("data after the padding");
        }
        value = (value << 6) | static_cast<unsigned>(digit);
        if (++count == 4) {
            bytes.push_back(static_cast<char>(value >> 16));
            bytes.push_back(static_cast<char>(value >> 8));
            bytes.push_back(static_cast<char>(value));
            value = 0;
            count = 0;
        }
    }
    if (count == 1 || (count == 0 && padding) || (count && count + padding != 4)) {
        throw Base64Error("the length is not a whole number of Base64 groups");
    }
    if (count == 2) {
        bytes.push_back(static_cast<char>(value >> 4));
    } else if (count == 3) {
        bytes.push_back(static_cast<char>(value >> 10));
        bytes.push_back(static_cast<char>(value >> 2));
    }
    return bytes;
}

} // namespace VelmoraBundle
