#include "common/Base64.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

namespace VelmoraBundle {
namespace {

static_assert(std::is_base_of_v<std::invalid_argument, Base64Error>);

std::string allByteValues() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) {
        bytes += static_cast<char>(i);
    }
    return bytes;
}

TEST(Base64Test, Rfc4648Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(Base64Encode(bytes), text);
        EXPECT_EQ(Base64Decode(text), bytes) << text;
    }
}

TEST(Base64Test, LinesOfSeventySixCharacters) {
    // 100 bytes give 136 characters, split after the 76th; 57 bytes fill exactly one line.
    const std::string text = Base64Encode(std::string(100, 'x'), 76);
    ASSERT_EQ(text.size(), 137u);
    EXPECT_EQ(text.find('\n'), 76u);
    EXPECT_EQ(text.rfind('\n'), 76u);
    EXPECT_EQ(Base64Encode(std::string(57, 'x'), 76), Base64Encode(std::string(57, 'x')));
    EXPECT_EQ(Base64Encode(std::string(58, 'x'), 76).find('\n'), 76u);
    EXPECT_EQ(Base64Encode("", 76), "");
}

// Lines put in afterwards into the unbroken text: what any line length must give.
std::string withLines(const std::string& text, std::size_t lineLength) {
    std::string lined;
    for (std::size_t at = 0; at < text.size(); at += lineLength) {
        lined += (at ? "\n" : "") + text.substr(at, lineLength);
    }
    return lined;
}

TEST(Base64Test, LinesFallWhereTheUnbrokenTextIsCutWhateverTheSize) {
    std::string bytes;
    // Up to a few megabytes, so that large inputs are encoded in shares on several threads.
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 300; ++size) {
        sizes.push_back(size);
    }
    // Whole lines and whole rows of the unbroken text, and one or two bytes beyond them.
    for (std::size_t size : {57 * 40'000, 57 * 40'000 + 1, 57 * 40'000 + 2, 12'288 * 300, 6'465'837}) {
        sizes.push_back(size);
    }
    for (const std::size_t size : sizes) {
        while (bytes.size() < size) {
            bytes += static_cast<char>(bytes.size() * 131 % 251);
        }
        const std::string unbroken = Base64Encode(bytes);
        EXPECT_EQ(Base64Decode(unbroken), bytes) << size;
        for (std::size_t lineLength : {4, 7, 76}) {
            EXPECT_EQ(Base64Encode(bytes, lineLength), withLines(unbroken, lineLength))
                << size << " " << lineLength;
        }
    }
}

// A file is encoded a piece at a time, each piece but the last a whole number of lines.
TEST(Base64Test, LinesAppendedInPiecesGiveTheTextOfTheWhole) {
    std::string bytes;
    while (bytes.size() < 3'000'000) {
        bytes += static_cast<char>(bytes.size() * 7 % 253);
    }
    const std::vector<std::size_t> cases[] = {
        {},
        {1},
        {56},
        {57},
        {57, 1},
        {57, 56},
        {114, 57, 2},
        {57 * 16384, 57 * 16384, 57 * 16384, 1'000},
        {57 * 2, 57 * 3, 0},
    };
    for (const auto& pieces : cases) {
        std::string text;
        std::size_t at = 0;
        for (const std::size_t length : pieces) {
            Base64AppendLines(text, std::string_view(bytes).substr(at, length), 76);
            at += length;
        }
        EXPECT_EQ(text, Base64Encode(bytes.substr(0, at), 76)) << at;
        EXPECT_EQ(Base64Decode(text), bytes.substr(0, at)) << at;
    }
}

TEST(Base64Test, DecodeSkipsLineBreaksAndBlanks) {
    EXPECT_EQ(Base64Decode("Zm9v\r\nYmFy\n"), "foobar");
    EXPECT_EQ(Base64Decode(" Zm 9v\tYg= =\r\n"), "foob");
    EXPECT_EQ(Base64Decode("\r\n"), "");

    const std::string bytes = allByteValues() + allByteValues();
    for (std::size_t lineLength : {0, 4, 7, 76}) {
        EXPECT_EQ(Base64Decode(Base64Encode(bytes, lineLength)), bytes) << lineLength;
    }
}

TEST(Base64Test, DecodeRejectsWhatIsNotBase64) {
    const std::string cases[] = {
        "Zm9v!",      // a character outside the alphabet
        "Zm9v-_8=",   // the URL-safe alphabet is not this one
        "Zg",         // padding missing
        "Zg=",        // a short group
        "Zm9vY",      // a short group
        "=Zg=",       // padding first
        "Z===",       // too much padding
        "Zg=a",       // data inside the padding
        "Zg==Zg==",   // data after the padding
        "Zm8=Zm9v",   // data after the padding
        "Zm9v\fYmFy", // form feed is not a blank that is skipped
    };
    for (const std::string& text : cases) {
        EXPECT_THROW(Base64Decode(text), Base64Error) << '"' << text << '"';
        EXPECT_THROW(Base64Validate(text), Base64Error) << '"' << text << '"';
    }
    EXPECT_THROW(Base64Decode(std::string_view("Zm9v\0AAA", 8)), Base64Error);
}

TEST(Base64Test, DecodingInPiecesGivesTheBytesInOrder) {
    const std::string bytes = allByteValues() + allByteValues() + "xy";
    const std::string text = Base64Encode(bytes, 76);
    for (std::size_t pieceSize : {1, 3, 4, 7, 256, 1 << 20}) {
        std::string joined;
        std::size_t largest = 0;
        Base64DecodeTo(
            text,
            [&](std::string_view piece) {
                joined.append(piece);
                largest = std::max(largest, piece.size());
            },
            pieceSize);
        EXPECT_EQ(joined, bytes) << pieceSize;
        EXPECT_LE(largest, std::max<std::size_t>(pieceSize, 3)) << pieceSize;
    }
    EXPECT_NO_THROW(Base64Validate(text));
}

} // namespace
} // namespace VelmoraBundle
