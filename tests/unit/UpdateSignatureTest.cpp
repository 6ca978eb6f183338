#include <gtest/gtest.h>

#include <fstream>

#include "child/Installer.h"
#include "child/UpdateSignature.h"
#include "platform/File.h"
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

    // Whether the statement is accepted for the file as it is now.
    bool fileMatches(const ReleaseStatement& statement) const {
        const platform::File opened = platform::File::OpenForReading(file);
        bool matches = true;
        try {
            VerifyFileAgainstStatement(opened, statement);
        } catch (const SignatureError&) {
            matches = false;
        }
        return matches;
    }
};

TEST_F(UpdateSignature, AcceptsOnlyAStatementInItsOwnFormSignedByThisKey) {
    const test::SigningKey stranger;
    const ReleaseStatement stated = test::SigningKey::Statement(content, "child", 3);
    const std::string lines = ReleaseStatementLines(stated);
    const std::string good = publisher.Release(content, "child", 3);
    auto signedLines = [&](const std::string& text) {
        return text + "signature " + publisher.Sign(text) + "\n";
    };
    struct Case {
        const char* name;
        std::string key;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"valid", publisher.PublicKey(), good, true},
        {"white space after the signature", publisher.PublicKey(), good + "\r\n \n", true},
        {"signed by another key", publisher.PublicKey(), stranger.Release(content, "child", 3), false},
        {"checked with another key", stranger.PublicKey(), good, false},
        {"a line changed after signing", publisher.PublicKey(),
         ReleaseStatementFile(test::SigningKey::Statement(content, "child", 4), publisher.Sign(lines)),
         false},
        {"bare signature of the bytes", publisher.PublicKey(), publisher.Sign(content), false},
        {"empty", publisher.PublicKey(), "", false},
        {"another format version", publisher.PublicKey(),
         signedLines("velmorabundle-release 2\n" + lines.substr(lines.find('\n') + 1)), false},
        {"lines in another order", publisher.PublicKey(),
         signedLines("velmorabundle-release 1\nversion 3\nrole child\nsize 16\nsha256 " + stated.Sha256 +
                     "\n"),
         false},
        {"version no whole number", publisher.PublicKey(),
         signedLines("velmorabundle-release 1\nrole child\nversion 3.5\nsize 16\nsha256 " + stated.Sha256 +
                     "\n"),
         false},
        {"negative size", publisher.PublicKey(),
         signedLines("velmorabundle-release 1\nrole child\nversion 3\nsize -16\nsha256 " + stated.Sha256 +
                     "\n"),
         false},
        {"upper-case hash", publisher.PublicKey(),
         signedLines("velmorabundle-release 1\nrole child\nversion 3\nsize 16\nsha256 " +
                     std::string(64, 'A') + "\n"),
         false},
        {"more after the signature", publisher.PublicKey(), good + "role host\n", false},
        {"signature not Base64", publisher.PublicKey(), lines + "signature not*base64!\n", false},
        {"signature too short", publisher.PublicKey(),
         lines + "signature " + Base64Encode(std::string(63, 'a')) + "\n", false},
        {"empty public key", "", good, false},
        {"public key too long", Base64Encode(std::string(33, 'k')), good, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.accepted) {
            const ReleaseStatement read = ReadReleaseStatement(c.key, c.text);
            EXPECT_EQ(read.Role, "child");
            EXPECT_EQ(read.Version, 3);
            EXPECT_EQ(read.Size, 16);
            EXPECT_EQ(read.Sha256, stated.Sha256);
        } else {
            EXPECT_THROW(ReadReleaseStatement(c.key, c.text), SignatureError);
        }
    }
}

TEST_F(UpdateSignature, FileMustHaveTheStatedSizeAndHash) {
    const ReleaseStatement stated = test::SigningKey::Statement(content, "child", 3);
    EXPECT_TRUE(fileMatches(stated));
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a byte appended", content + "!"},
        {"cut short", content.substr(0, 15)},
        {"other bytes of the same size", std::string(content.size(), 'x')},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_FALSE(fileMatches(stated));
    }
}

TEST_F(UpdateSignature, HashOfAFileReadInPiecesIsTheHashOfItsBytes) {
    // Larger than one read, and not a whole number of reads.
    std::string large(600 * 1024 + 7, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) {
        large[i] = static_cast<char>(i * 7919 % 251);
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << large;
    EXPECT_EQ(FileSha256(platform::File::OpenForReading(file)),
              test::SigningKey::Statement(large, "child", 1).Sha256);

    std::ofstream(file, std::ios::binary | std::ios::trunc) << "abc";
    EXPECT_EQ(FileSha256(platform::File::OpenForReading(file)),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(UpdateSignature, StatementIsFetchedBesideTheDownloadWithABound) {
    fake::FakeHttpClient client;
    fake::RecordingLog log;
    const std::string good = publisher.Release(content, "host", 7);
    struct Case {
        const char* name;
        fake::FakeResponse response;
        bool accepted;
    };
    const Case cases[] = {
        {"served", {200, good, false}, true},
        {"not found", {404, good, false}, false},
        {"unreachable", {0, "", true}, false},
        {"empty", {200, "", false}, false},
        {"larger than a statement can be",
         {200, good + std::string(MaximumStatementBytes, ' '), false},
         false},
    };
    InstallerSettings settings;
    settings.ApplicationFolder = scratch.Path / "application";
    settings.UpdatePublicKey = publisher.PublicKey();
    std::filesystem::create_directories(settings.ApplicationFolder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.Clear();
        client.Responder = [&](const fake::FakeRequest&) { return c.response; };
        Installer installer(client, log, settings);
        if (c.accepted) {
            EXPECT_EQ(installer.FetchStatement("https://example.com/r/setup.run").Version, 7);
        } else {
            EXPECT_THROW(installer.FetchStatement("https://example.com/r/setup.run"), SignatureError);
        }
        ASSERT_EQ(client.Requests().size(), 1u);
        EXPECT_EQ(client.Requests()[0].Method, "GET");
        EXPECT_EQ(client.Requests()[0].URL, "https://example.com/r/setup.run.release");
        EXPECT_TRUE(client.Requests()[0].CertificateValidation);
        EXPECT_TRUE(std::filesystem::is_empty(settings.ApplicationFolder));
    }
}

} // namespace
