#include "totp/AuthCode.h"

#include <gtest/gtest.h>

namespace VelmoraBundle {
namespace {

TEST(AuthCodeTest, EncodesEachDecimalDigitAsTwoHexDigits) {
    const std::pair<std::uint64_t, std::string> cases[] = {
        {123, "313233"},          {0, "30"},
        {5924, "35393234"}, // a code below 100000 keeps no leading zeros
        {999999, "393939393939"}, {18446744073709551615u, "3138343436373434303733373039353531363135"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(AuthCodeEncode(code), text) << code;
        EXPECT_EQ(AuthCodeDecode(text), code) << text;
    }
}

TEST(AuthCodeTest, DecodeToleratesLeadingZeros) {
    EXPECT_EQ(AuthCodeDecode("303035393234"), 5924u);
    EXPECT_EQ(AuthCodeDecode("3030"), 0u);
    std::string manyZeros;
    for (int i = 0; i < 40; ++i) {
        manyZeros += "30";
    }
    EXPECT_EQ(AuthCodeDecode(manyZeros + "37"), 7u); // longer than any 64-bit number, yet small
}

TEST(AuthCodeTest, DecodeRejectsWhatIsNotACode) {
    const std::string cases[] = {
        "",                                         // empty
        "313",                                      // odd length
        "31zz",                                     // not hexadecimal
        "3g",                                       // not hexadecimal in the low digit
        "2d31",                                     // "-1": not all digits
        "3120",                                     // "1 ": not all digits
        "3a",                                       // ":" just above "9"
        "2f",                                       // "/" just below "0"
        "internal_sessionId",                       // a name, not a code
        "3138343436373434303733373039353531363136", // 18446744073709551616 does not fit 64 bits
        "3939393939393939393939393939393939393939", // twenty nines
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(AuthCodeDecode(text), std::nullopt) << '"' << text << '"';
    }
}

} // namespace
} // namespace VelmoraBundle
