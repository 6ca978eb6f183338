#include "common/Base64.h"

#include "storage/LargeBuffer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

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

// The two characters of every 12-bit half of a three-byte group, so a group takes two look-ups.
constexpr std::array<char, 8192> makePairTable() {
    std::array<char, 8192> table{};
    for (int i = 0; i < 4096; ++i) {
        table[2 * i] = alphabet[i >> 6];
        table[2 * i + 1] = alphabet[i & 0x3F];
    }
    return table;
}

constexpr std::array<char, 8192> pairTable = makePairTable();

void encodeGroups(const unsigned char* in, std::size_t groups, char* out) {
    for (; groups > 0; --groups, in += 3, out += 4) {
        const std::uint32_t group = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
        std::memcpy(out, &pairTable[2 * (group >> 12)], 2);
        std::memcpy(out + 2, &pairTable[2 * (group & 0xFFF)], 2);
    }
}

// Full rows of `rowBytes` input bytes, each followed by a line break when `lineBreaks` is set.
void encodeRows(const unsigned char* in, std::size_t rows, std::size_t rowBytes, bool lineBreaks, char* out) {
    const std::size_t rowCharacters = rowBytes / 3 * 4;
    for (; rows > 0; --rows, in += rowBytes) {
        encodeGroups(in, rowBytes / 3, out);
        out += rowCharacters;
        if (lineBreaks) {
            *out++ = '\n';
        }
    }
}

// Large inputs are shared out to several threads, each writing its own rows: encoding runs at
// memory speed instead of one core's speed.
void encodeRowsShared(const unsigned char* in, std::size_t rows, std::size_t rowBytes, bool lineBreaks,
                      char* out) {
    const std::size_t rowOutput = rowBytes / 3 * 4 + (lineBreaks ? 1 : 0);
    const std::size_t shares = SharesFor(rows * rowBytes, 1 << 20);
    RunInShares(shares, [&](std::size_t share) {
        const std::size_t first = rows * share / shares;
        const std::size_t end = rows * (share + 1) / shares;
        encodeRows(in + first * rowBytes, end - first, rowBytes, lineBreaks, out + first * rowOutput);
    });
}

} // namespace

std::string Base64Encode(std::string_view bytes, std::size_t lineLength) {
    const std::size_t characters = (bytes.size() + 2) / 3 * 4;
    const std::size_t breaks = (lineLength > 0 && characters > 0) ? (characters - 1) / lineLength : 0;
    std::string text(characters + breaks, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());

    if (lineLength % 4 == 0) {
        // Whole lines hold whole groups: rows of input bytes map straight onto lines of text.
        const bool lineBreaks = lineLength > 0;
        const std::size_t rowBytes = lineBreaks ? lineLength / 4 * 3 : 3 * 4096;
        std::size_t rows = bytes.size() / rowBytes;
        // No line break follows the very end: a last full line is written apart from the rows.
        const bool lastRowApart = lineBreaks && rows > 0 && bytes.size() % rowBytes == 0;
        if (lastRowApart) {
            --rows;
        }
        encodeRowsShared(in, rows, rowBytes, lineBreaks, text.data());
        const std::size_t rowOutput = rowBytes / 3 * 4 + (lineBreaks ? 1 : 0);
        in += rows * rowBytes;
        char* out = text.data() + rows * rowOutput;
        std::size_t remaining = bytes.size() - rows * rowBytes;
        encodeGroups(in, remaining / 3, out);
        in += remaining / 3 * 3;
        out += remaining / 3 * 4;
        remaining %= 3;
        if (remaining > 0) {
            std::uint32_t group = std::uint32_t{in[0]} << 16;
            if (remaining == 2) {
                group |= std::uint32_t{in[1]} << 8;
            }
            out[0] = alphabet[(group >> 18) & 0x3F];
            out[1] = alphabet[(group >> 12) & 0x3F];
            out[2] = remaining == 2 ? alphabet[(group >> 6) & 0x3F] : '=';
            out[3] = '=';
        }
        return text;
    }

    char* out = text.data();
    std::size_t column = 0;
    auto put = [&](char c) {
        if (column == lineLength) {
            *out++ = '\n';
            column = 0;
        }
        *out++ = c;
        ++column;
    };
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

void Base64EncodeLines(std::string_view bytes, std::size_t lineLength, char* out) {
    const std::size_t rowBytes = lineLength / 4 * 3;
    encodeRows(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size() / rowBytes, rowBytes, true,
               out);
}

Base64Appender::Base64Appender(std::string& text, std::size_t lineLength, bool continuing)
    : text(text), lineLength(lineLength), rowBytes(lineLength > 0 ? lineLength / 4 * 3 : 3 * 4096),
      wroteRows(continuing && lineLength > 0) {}

void Base64Appender::Append(std::string_view bytes) {
    if (lineLength % 4 != 0) {
        // Lines that split groups: kept whole and encoded at the end.
        carried.append(bytes);
        return;
    }
    if (!carried.empty()) {
        const std::size_t taken = std::min(bytes.size(), rowBytes - carried.size());
        carried.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (carried.size() < rowBytes) {
            return;
        }
    }
    const bool lineBreaks = lineLength > 0;
    const std::size_t rowOutput = rowBytes / 3 * 4 + (lineBreaks ? 1 : 0);
    const std::size_t rows = (carried.empty() ? 0 : 1) + bytes.size() / rowBytes;
    if (staging.size() < rows * rowOutput) {
        ReserveLarge(staging, rows * rowOutput);
        staging.resize(rows * rowOutput);
    }
    char* out = staging.data();
    if (!carried.empty()) {
        encodeRows(reinterpret_cast<const unsigned char*>(carried.data()), 1, rowBytes, lineBreaks, out);
        out += rowOutput;
        carried.clear();
    }
    const std::size_t wholeBytes = bytes.size() / rowBytes * rowBytes;
    encodeRowsShared(reinterpret_cast<const unsigned char*>(bytes.data()), wholeBytes / rowBytes, rowBytes,
                     lineBreaks, out);
    text.append(staging.data(), rows * rowOutput);
    wroteRows = wroteRows || rows > 0;
    carried.assign(bytes.substr(wholeBytes));
}

void Base64Appender::Finish() {
    if (wroteRows && carried.empty() && lineLength > 0) {
        text.pop_back(); // a line break follows every row, but none ends the text
    } else {
        text += Base64Encode(carried, lineLength);
    }
    carried.clear();
    wroteRows = false;
}

void Base64DecodeTo(std::string_view text, const std::function<void(std::string_view)>& write,
                    std::size_t pieceSize) {
    pieceSize = std::max<std::size_t>(pieceSize, 3);
    const auto piece = std::make_unique_for_overwrite<char[]>(pieceSize);
    char* out = piece.get();
    char* const full = piece.get() + pieceSize - 3; // room left for one group's bytes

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
            if (out > full) {
                write({piece.get(), static_cast<std::size_t>(out - piece.get())});
                out = piece.get();
            }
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
    if (out > piece.get()) {
        write({piece.get(), static_cast<std::size_t>(out - piece.get())});
    }
}

void Base64Validate(std::string_view text) {
    Base64DecodeTo(
        text, [](std::string_view) {}, 64 * 1024);
}

std::string Base64Decode(std::string_view text) {
    std::string bytes;
    // An upper bound: every character could be significant.
    bytes.reserve(text.size() / 4 * 3);
    Base64DecodeTo(text, [&bytes](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

} // namespace VelmoraBundle
