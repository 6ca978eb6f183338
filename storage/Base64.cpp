#include "storage/Base64.h"

#include <array>
#include <cstdint>

namespace VelmoraBundle {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::int8_t skipped = -2;
constexpr std::int8_t invalid = -1;

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        entry = invalid;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    }
    for (unsigned char c : {'\r', '\n', ' ', '\t'}) {
        table[c] = skipped;
    }
    return table;
}

constexpr std::array<std::int8_t, 256> decodeTable = makeDecodeTable();

} // namespace

std::string Base64Encode(std::string_view bytes, std::size_t lineLength) {
    const std::size_t characters = (bytes.size() + 2) / 3 * 4;
    const std::size_t breaks = (lineLength > 0 && characters > 0) ? (characters - 1) / lineLength : 0;
    std::string text(characters + breaks, '\0');

    char* out = text.data();
    std::size_t column = 0;
    auto put = [&](char c) {
        if (lineLength > 0 && column == lineLength) {
            *out++ = '\n';
            column = 0;
        }
        *out++ = c;
        ++column;
    };

    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t remaining = bytes.size();
    for (; remaining >= 3; remaining -= 3, in += 3) {
        std::uint32_t group = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
        put(alphabet[(group >> 18) & 0x3F]);
        put(alphabet[(group >> 12) & 0x3F]);
        put(alphabet[(group >> 6) & 0x3F]);
        put(alphabet[group & 0x3F]);
    }
    if (remaining > 0) {
        std::uint32_t group = std::uint32_t{in[0]} << 16;
        if (remaining == 2) {
            group |= std::uint32_t{in[1]} << 8;
        }
        put(alphabet[(group >> 18) & 0x3F]);
        put(alphabet[(group >> 12) & 0x3F]);
        put(remaining == 2 ? alphabet[(group >> 6) & 0x3F] : '=');
        put('=');
    }
    return text;
}

std::string Base64Decode(std::string_view text) {
    // An upper bound: every character could be significant.
    std::string bytes(text.size() / 4 * 3, '\0');
    char* out = bytes.data();

    std::uint32_t group = 0;
    int filled = 0;     // characters of the current four-character group, padding included
    int padding = 0;    // "=" characters in the current group
    bool ended = false; // a padded group was completed; only skipped characters may follow
    for (std::size_t position = 0; position < text.size(); ++position) {
        const unsigned char c = static_cast<unsigned char>(text[position]);
        const std::int8_t value = decodeTable[c];
        if (value == skipped) {
            continue;
        }
        if (ended) {
            throw Base64Error("Invalid base64 text: data after the padding at position " +
                              std::to_string(position) + ".");
        }
        if (c == '=') {
            if (filled < 2) {
                throw Base64Error("Invalid base64 text: misplaced padding at position " +
                                  std::to_string(position) + ".");
            }
            ++padding;
            group <<= 6;
        } else if (value == invalid) {
            throw Base64Error("Invalid base64 text: unexpected character at position " +
                              std::to_string(position) + ".");
        } else if (padding > 0) {
            throw Base64Error("Invalid base64 text: data after the padding at position " +
                              std::to_string(position) + ".");
        } else {
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        if (++filled == 4) {
            *out++ = static_cast<char>(group >> 16);
            if (padding < 2) {
                *out++ = static_cast<char>(group >> 8);
            }
            if (padding < 1) {
                *out++ = static_cast<char>(group);
            }
            ended = padding > 0;
            group = 0;
            filled = 0;
        }
    }
    if (filled != 0) {
        throw Base64Error("Invalid base64 text: the length is not a multiple of four characters.");
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

} // namespace VelmoraBundle
