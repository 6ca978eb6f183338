#include "common/Base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace VelmoraBundle {

namespace {

// Bytes encoded by one call of the block coder: a whole number of groups, far from its int limit.
constexpr std::size_t encodeBlock = 3 << 20;

void appendUnbroken(std::string& text, std::string_view bytes) {
    const std::size_t start = text.size();
    text.resize(start + (bytes.size() + 2) / 3 * 4);
    auto* out = reinterpret_cast<unsigned char*>(text.data() + start);
    for (std::size_t done = 0; done < bytes.size(); done += encodeBlock) {
        const std::size_t count = std::min(encodeBlock, bytes.size() - done);
        out += EVP_EncodeBlock(out, reinterpret_cast<const unsigned char*>(bytes.data() + done),
                               static_cast<int>(count));
    }
}

bool isBlank(char c) {
    return c == '\n' || c == '\r' || c == ' ' || c == '\t';
}

bool inAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

void Base64AppendLines(std::string& text, std::string_view bytes, std::size_t lineLength) {
    if (bytes.empty()) {
        return;
    }
    const std::size_t rowBytes = lineLength / 4 * 3;
    const std::size_t rows = (bytes.size() + rowBytes - 1) / rowBytes;
    const bool continuing = !text.empty();
    const std::size_t start = text.size();
    // Every row but the last is a whole line; each line is preceded by a break unless it is the
    // first of the whole text.
    const std::size_t lastBytes = bytes.size() - (rows - 1) * rowBytes;
    text.resize(start + (continuing ? rows : rows - 1) + (rows - 1) * lineLength + (lastBytes + 2) / 3 * 4);
    auto* out = reinterpret_cast<unsigned char*>(text.data() + start);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t row = 0; row < rows; ++row) {
        if (continuing || row > 0) {
            *out++ = '\n';
        }
        const std::size_t count = row + 1 < rows ? rowBytes : lastBytes;
        // The coder ends its text with a NUL: the next line's break, or the string's own end.
        out += EVP_EncodeBlock(out, in + row * rowBytes, static_cast<int>(count));
    }
}

std::string Base64Encode(std::string_view bytes, std::size_t lineLength) {
    std::string text;
    if (lineLength > 0 && lineLength % 4 == 0) {
        Base64AppendLines(text, bytes, lineLength);
        return text;
    }
    appendUnbroken(text, bytes);
    if (lineLength == 0 || text.size() <= lineLength) {
        return text;
    }
    std::string broken;
    broken.reserve(text.size() + text.size() / lineLength);
    for (std::size_t at = 0; at < text.size(); at += lineLength) {
        if (at > 0) {
            broken += '\n';
        }
        broken.append(text, at, lineLength);
    }
    return broken;
}

void Base64DecodeTo(std::string_view text, const std::function<void(std::string_view)>& write,
                    std::size_t pieceSize) {
    const std::size_t groupsPerPiece = std::max<std::size_t>(1, pieceSize / 3);
    std::string groups; // whole four-character groups, blanks left out
    groups.reserve(groupsPerPiece * 4);
    std::string bytes(groupsPerPiece * 3, '\0');
    std::size_t padding = 0; // of the last group; a group with padding must be the last
    const auto flush = [&] {
        if (groups.empty()) {
            return;
        }
        const int count = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                          reinterpret_cast<const unsigned char*>(groups.data()),
                                          static_cast<int>(groups.size()));
        if (count < 0) {
            throw Base64Error("The text is not valid base64.");
        }
        // The block coder counts the padding as bytes.
        write(std::string_view(bytes.data(), static_cast<std::size_t>(count) - padding));
        groups.clear();
    };

    std::size_t inGroup = 0;
    for (const char c : text) {
        if (isBlank(c)) {
            continue;
        }
        if (padding > 0 && inGroup == 0) {
            throw Base64Error("Base64 text goes on after its padding.");
        }
        if (c == '=') {
            if (inGroup < 2) {
                throw Base64Error("Base64 padding where a character of data belongs.");
            }
            ++padding;
        } else if (!inAlphabet(c)) {
            throw Base64Error("A character outside the base64 alphabet.");
        } else if (padding > 0) {
            throw Base64Error("Base64 data inside its padding.");
        }
        groups += c;
        inGroup = (inGroup + 1) % 4;
        if (inGroup == 0 && (groups.size() == groupsPerPiece * 4 || padding > 0)) {
            flush();
        }
    }
    if (inGroup != 0) {
        throw Base64Error("Base64 text that is not a whole number of four-character groups.");
    }
    flush();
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
