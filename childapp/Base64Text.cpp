#include "childapp/Base64Text.h"

#include <array>

namespace VelmoraBundle::childapp {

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

std::optional<std::string> DecodeBase64JsonString(std::string_view quoted) {
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        return std::nullopt;
    }
    const std::string_view text = quoted.substr(1, quoted.size() - 2);
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t written = 0;
    unsigned buffer = 0;
    int bits = 0;
    int padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            if (++i == text.size()) {
                return std::nullopt;
            }
            if (text[i] == 'n' || text[i] == 'r') {
                continue;
            }
            if (text[i] != '/') {
                return std::nullopt;
            }
        } else if (c == ' ') {
            continue;
        } else if (c == '=') {
            ++padding;
            continue;
        }
        const char symbol = text[i] == '/' ? '/' : static_cast<char>(c);
        const int value = decoding[static_cast<unsigned char>(symbol)];
        if (value < 0 || padding > 0) {
            return std::nullopt;
        }
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes[written++] = static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    // What is left over must be the zero bits of a final group, with its padding.
    const bool complete =
        (bits == 0 && padding == 0) || (bits == 4 && padding == 2) || (bits == 2 && padding == 1);
    if (!complete || (buffer & ((1u << bits) - 1)) != 0) {
        return std::nullopt;
    }
    bytes.resize(written);
    return bytes;
}

} // namespace VelmoraBundle::childapp
