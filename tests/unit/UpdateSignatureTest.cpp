#include <gtest/gtest.h>

#include <fstream>

#include "child/UpdateSignature.h"
#include "platform/fake/FakePlatform.h"
#include "support/ScratchFolder.h"
#include "support/SigningKey.h"

using namespace VelmoraBundle;

namespace {

struct UpdateSignature : ::testing::Test {
    test::ScratchFolder scratch;
    test::SigningKey publisher;
    std::filesystem::path file = scratch.Path / "update.bin";
    const std::string content = std::string("installer\0bytes\xff", 16);

    void SetUp() override { std::ofstream(file, std::ios::binary) << content; }
};

TEST_F(UpdateSignature, AcceptsOnlyTheSignatureOfTheseBytesByThisKey) {
    const test::SigningKey stranger;
    const std::string good = publisher.Sign(content);
    struct Case {
        const char* name;
        std::string key;
        std::string signature;
        bool accepted;
    };
    const Case cases[] = {
        {"valid", publisher.PublicKey(), good, true},
        {"white space around the text", publisher.PublicKey(), "\r\n  " + good + " \n\n", true},
        {"signed other bytes", publisher.PublicKey(), publisher.Sign(content + "x"), false},
        {"signed by another key", publisher.PublicKey(), stranger.Sign(content), false},
        {"checked with another key", stranger.PublicKey(), good, false},
        {"empty signature", publisher.PublicKey(), "", false},
        {"signature not Base64", publisher.PublicKey(), "not*base64!", false},
        {"signature too short", publisher.PublicKey(), Base64Encode(std::string(63, 'a')), false},
        {"empty public key", "", good, false},
        {"public key too long", Base64Encode(std::string(33, 'k')), good, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            EXPECT_NO_THROW(VerifyFileSignature(c.key, file, c.signature));
        } else {
            EXPECT_THROW(VerifyFileSignature(c.key, file, c.signature), SignatureError);
        }
    }
}

TEST_F(UpdateSignature, ATamperedOrMissingFileFails) {
    const std::string signature = publisher.Sign(content);
    std::ofstream(file, std::ios::binary | std::ios::app) << "!";
    EXPECT_THROW(VerifyFileSignature(publisher.PublicKey(), file, signature), SignatureError);
    EXPECT_THROW(VerifyFileSignature(publisher.PublicKey(), scratch.Path / "absent", signature),
                 SignatureError);
}

TEST_F(UpdateSignature, FetchesTheSignatureBesideTheDownload) {
    fake::FakeHttpClient client;
    struct Case {
        const char* name;
        fake::FakeResponse response;
        bool accepted;
    };
    const Case cases[] = {
        {"served", {200, publisher.Sign(content) + "\n", false}, true},
        {"not found", {404, publisher.Sign(content), false}, false},
        {"unreachable", {0, "", true}, false},
        {"empty", {200, "", false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.Clear();
        client.Responder = [&](const fake::FakeRequest&) { return c.response; };
        const auto check = [&] {
            VerifyDownloadSignature(client, publisher.PublicKey(), file, "https://example.com/r/setup.run");
        };
        if (c.accepted) {
            EXPECT_NO_THROW(check());
        } else {
            EXPECT_THROW(check(), SignatureError);
        }
        ASSERT_EQ(client.Requests().size(), 1u);
        EXPECT_EQ(client.Requests()[0].Method, "GET");
        EXPECT_EQ(client.Requests()[0].URL, "https://example.com/r/setup.run.sig");
        EXPECT_TRUE(client.Requests()[0].CertificateValidation);
    }
}

} // namespace
