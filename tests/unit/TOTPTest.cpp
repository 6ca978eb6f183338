/*
 * Checks one-time passwords from the secret to the picture: codes for given moments, their
 * verification against a clock, Base32, the otpauth address, backup codes and the QR code. Most
 * expected values are fixed texts or numbers; the QR code is read back with ZXing and compared
 * with the address, whose exact form has its own test. The macro must come before the ZXing
 * headers, as it makes the text of a result a UTF-8 std::string.
 */
#define ZX_USE_UTF8
#include "totp/TOTP.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

namespace VelmoraBundle {
namespace {

using namespace std::chrono_literals;

// These 20 characters are the key bytes themselves, not Base32 text; the address test shows them
// encoded.
const std::string referenceKey = "12345678901234567890";

// Milliseconds allow a moment just short of a step's end; whole seconds convert implicitly.
TOTP::Moment at(std::chrono::milliseconds sinceEpoch) {
    return TOTP::Moment(sinceEpoch);
}

// Copies by length, so zero bytes survive, and a char of \xff becomes 255 whether char is signed
// or not.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(TOTPTest, ConstructorRejectsEmptySecret) {
    // Caught by hand rather than with EXPECT_THROW, because the message is checked too.
    try {
        TOTP totp("");
        FAIL() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Invalid TOTP Secret supplied.");
    }
    EXPECT_EQ(TOTP("a.b").Secret, "a.b");
}

TEST(TOTPTest, GenerateMatchesReferenceVectors) {
    struct Case {
        // The last vector, 20000000000, does not fit into 32 bits.
        std::int64_t seconds;
        // Codes are numbers, so leading zeros are gone: 005924 is expected as 5924.
        std::uint64_t code;
    };
    // RFC 6238 Appendix B, SHA-1: the last six digits of the eight-digit values.
    const Case cases[] = {{59, 287082},       {1111111109, 81804},  {1111111111, 50471},
                          {1234567890, 5924}, {2000000000, 279037}, {20000000000, 353130}};
    TOTP totp(referenceKey);
    for (const Case& c : cases) {
        EXPECT_EQ(totp.Generate(std::chrono::sys_seconds(std::chrono::seconds(c.seconds))), c.code)
            << "T = " << c.seconds;
    }
}

TEST(TOTPTest, StepBoundaryIsAtMultiplesOfThirtySeconds) {
    TOTP totp(referenceKey);
    // The step is the time divided by 30 seconds and rounded down: 60 and 89.999 seconds both give
    // step 2, and 90 gives step 3.
    EXPECT_EQ(totp.Generate(at(60s)), totp.Generate(at(89999ms)));
    EXPECT_NE(totp.Generate(at(89999ms)), totp.Generate(at(90s)));
    EXPECT_EQ(totp.Generate(at(90s)), totp.Generate(at(119999ms)));
    EXPECT_EQ(totp.Generate(at(90s)), 969429u); // step 3, computed independently
}

TEST(TOTPTest, EmptySecretAssignedLaterIsAnEmptyKey) {
    TOTP totp(referenceKey);
    totp.Secret = "";
    EXPECT_EQ(totp.Generate(at(59s)), 812658u); // HMAC-SHA1 with an empty key, computed independently
}

TEST(TOTPTest, VerifyAcceptsOneStepEitherWay) {
    TOTP totp(referenceKey);
    // One second into step 37037037, which starts at 1111111110. Offsets of 30 seconds therefore
    // land in the neighbouring steps and those of 60 seconds two steps away.
    const TOTP::Moment now = at(1111111111s);
    // Verify reads this fixed moment instead of the system clock, so the result does not depend on
    // when the test runs.
    totp.SetClock([&] { return now; });
    struct Case {
        std::chrono::seconds offset;
        bool accepted;
    };
    const Case cases[] = {{-60s, false}, {-30s, true}, {0s, true}, {30s, true}, {60s, false}};
    // Different steps can share a six-digit code. Such a code from 60 seconds away would rightly
    // be accepted, so the set exposes an unsuitable fixture before Verify is blamed.
    std::set<std::uint64_t> accepted;
    for (auto offset : {-30s, 0s, 30s}) {
        accepted.insert(totp.Generate(now + offset));
    }
    for (const Case& c : cases) {
        std::uint64_t code = totp.Generate(now + c.offset);
        if (!c.accepted) {
            ASSERT_EQ(accepted.count(code), 0u) << "fixture code collides at " << c.offset.count();
        }
        EXPECT_EQ(totp.Verify(code), c.accepted) << "offset " << c.offset.count();
    }
}

TEST(TOTPTest, VerifyReadsTheSystemClockByDefault) {
    TOTP totp(referenceKey);
    // Holds even if a new step begins between the two clock readings, since the code of the
    // previous step is accepted too.
    EXPECT_TRUE(totp.Verify(totp.Generate(std::chrono::system_clock::now())));
    EXPECT_FALSE(totp.Verify(totp.Generate(std::chrono::system_clock::now() - 1h)));
}

TEST(TOTPTest, Base32EncodeFollowsRfc4648WithoutPadding) {
    // Each character carries five bits, the last group filled up with zeros: "f" is 01100110,
    // split into 01100 and 11000, or 12 and 24, hence "MY".
    const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                         {"f", "MY"},
                                                         {"fo", "MZXQ"},
                                                         {"foo", "MZXW6"},
                                                         {"foob", "MZXW6YQ"},
                                                         {"fooba", "MZXW6YTB"},
                                                         {"foobar", "MZXW6YTBOI"},
                                                         {std::string(1, '\0'), "AA"},
                                                         {"\xff\xff\xff\xff\xff", "77777777"}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(TOTP::Base32Encode(bytesOf(bytes)), text) << "input \"" << bytes << "\"";
    }
}

TEST(TOTPTest, URIPercentEncodesBothLabelParts) {
    TOTP totp(referenceKey);
    EXPECT_EQ(totp.ToURI("John Doe@home", "example.com"),
              "otpauth://totp/John%20Doe%40home@example.com?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
              "&issuer=VelmoraFirewall&digits=6&algorithm=SHA1&period=30");
    totp.Secret = "k";
    // The bytes of the UTF-8 text are encoded one by one, so "é" becomes %C3%A9. The @ between the
    // two parts stays plain, while one inside a part becomes %40.
    EXPECT_EQ(totp.ToURI("a-._~Z9/é", "x+y"),
              "otpauth://totp/a-._~Z9%2F%C3%A9@x%2By?secret=NM&issuer=VelmoraFirewall&digits=6&algorithm=SHA1"
              "&period=30");
}

TEST(TOTPTest, BackupCodesAreSixRandomDigits) {
    TOTP totp(referenceKey);
    EXPECT_TRUE(totp.GenerateBackupCodes(0).empty());
    EXPECT_TRUE(totp.GenerateBackupCodes(-3).empty());

    auto codes = totp.GenerateBackupCodes(1000);
    ASSERT_EQ(codes.size(), 1000u);
    for (std::int64_t code : codes) {
        ASSERT_GE(code, 0);
        ASSERT_LT(code, 1000000);
    }
    // A leading zero digit is as likely as any other (and is dropped from the number); a failure
    // here by chance has odds far below 1e-40.
    EXPECT_TRUE(std::any_of(codes.begin(), codes.end(), [](std::int64_t code) { return code < 100000; }));
    // Among 1000 draws from a million values about half a repeated pair is expected, so the limit
    // leaves ample room and still catches a constant or a short cycle.
    EXPECT_GT(std::set<std::int64_t>(codes.begin(), codes.end()).size(), 900u);
}

TEST(TOTPTest, QRCodeDecodesToTheURI) {
    TOTP totp("com.example.velmora");
    auto image = totp.ToQRCode("John Doe@home", "example.com", 300, 240);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->Width, 300);
    EXPECT_EQ(image->Height, 240);
    // Four bytes a pixel and no padding between rows; the view below is given no row length and
    // relies on that.
    ASSERT_EQ(image->Pixels.size(), 300u * 240u * 4u);
    EXPECT_EQ(image->Pixel(0, 0)[3], 255); // opaque

    // The view refers to the pixels without copying them, so the image must outlive the reading.
    // RGBX skips the fourth byte.
    ZXing::ImageView view(image->Pixels.data(), image->Width, image->Height, ZXing::ImageFormat::RGBX);
    auto result = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(result.text(), totp.ToURI("John Doe@home", "example.com"));
}

TEST(TOTPTest, NoQRCodeWhenTheTextDoesNotFit) {
    TOTP totp("com.example.velmora");
    struct Case {
        std::string first;
        int width;
        int height;
    };
    // Each refusal is an empty result, not an exception. The smallest QR code has 21 modules a
    // side, so 20 pixels cannot give each module even one.
    const Case cases[] = {
        {std::string(5000, 'a'), 2000, 2000}, // too long for any QR code
        {"user", 20, 20},                     // the code needs more pixels than asked for
        {"user", 0, 300},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(totp.ToQRCode(c.first, "host", c.width, c.height).has_value())
            << c.first.size() << " characters at " << c.width << "x" << c.height;
    }
}

} // namespace
} // namespace VelmoraBundle
