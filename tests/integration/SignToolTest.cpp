// The publisher's signing tool, run as built, against the host's own signature check.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "child/UpdateSignature.h"
#include "common/Base64.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;

namespace {

struct ToolRun {
    int Status = -1;
    std::string Output;
};

// Runs the tool with the arguments (single-quoted for the shell) and collects standard output.
ToolRun runTool(const std::vector<std::string>& arguments) {
    std::string command = std::string(VELMORA_BIN_DIR) + "/velmorabundle-sign";
    for (const auto& argument : arguments) {
        command += " '" + argument + "'";
    }
    command += " 2>/dev/null";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        return run;
    }
    std::array<char, 4096> buffer;
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.Output.append(buffer.data(), count);
    }
    const int status = ::pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string lastLine(const std::string& text) {
    std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
    return trimmed.substr(trimmed.find_last_of('\n') + 1);
}

struct SignTool : ::testing::Test {
    test::ScratchFolder scratch;
    std::filesystem::path key = scratch.Path / "publisher.pem";
    std::filesystem::path file = scratch.Path / "payload.zip";

    void SetUp() override {
        std::ofstream(file, std::ios::binary) << std::string("PK\3\4 release\0\xfe", 14);
    }
};

// Whether the host takes the statement for the file as it now is.
bool hostAccepts(const std::string& publicKey, const std::filesystem::path& file,
                 const std::string& statementText, const std::string& role, std::int64_t version) {
    try {
        const ReleaseStatement statement = ReadReleaseStatement(publicKey, statementText);
        VerifyFileAgainstStatement(file, statement);
        return statement.Role == role && statement.Version == version;
    } catch (const SignatureError&) {
        return false;
    }
}

TEST_F(SignTool, ItsStatementsPassTheHostsCheckAndOnlyForTheSignedFile) {
    const ToolRun keygen = runTool({"keygen", "--key", key.string()});
    ASSERT_EQ(keygen.Status, 0);
    const std::string publicKey = lastLine(keygen.Output);
    EXPECT_EQ(std::filesystem::status(key).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    ASSERT_EQ(
        runTool({"sign", file.string(), "--key", key.string(), "--role", "child", "--version", "3"}).Status,
        0);
    const std::string statement = test::ReadFile(file.string() + ".release");
    EXPECT_TRUE(hostAccepts(publicKey, file, statement, "child", 3));
    EXPECT_FALSE(hostAccepts(publicKey, file, statement, "host", 3));
    EXPECT_FALSE(hostAccepts(publicKey, file, statement, "child", 4));
    const ToolRun verified = runTool({"verify", file.string(), "--public-key=" + publicKey});
    EXPECT_EQ(verified.Status, 0);
    EXPECT_NE(verified.Output.find("role child, version 3"), std::string::npos);
    EXPECT_EQ(runTool({"verify", file.string(), "--public-key=" + publicKey, "--role=host"}).Status, 1);
    EXPECT_EQ(runTool({"verify", file.string(), "--public-key=" + publicKey, "--version=2"}).Status, 1);

    std::ofstream(file, std::ios::binary | std::ios::app) << "x";
    EXPECT_FALSE(hostAccepts(publicKey, file, statement, "child", 3));
    EXPECT_EQ(runTool({"verify", file.string(), "--public-key=" + publicKey}).Status, 1);

    const ToolRun other = runTool({"keygen"});
    ASSERT_EQ(other.Status, 0);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string("PK\3\4 release\0\xfe", 14);
    EXPECT_TRUE(hostAccepts(publicKey, file, statement, "child", 3));
    EXPECT_FALSE(hostAccepts(lastLine(other.Output), file, statement, "child", 3));
}

// Whether the text is Base64 of the Ed25519 signature of the bytes by the key: the earlier form.
bool bareSignatureMatches(const std::string& publicKey, const std::string& bytes, const std::string& text) {
    const std::string key = Base64Decode(publicKey);
    std::string signature;
    try {
        signature = Base64Decode(text.substr(0, text.find_last_not_of('\n') + 1));
    } catch (const Base64Error&) {
        return false;
    }
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    const bool matches =
        pkey && context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, pkey) == 1 &&
        EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(pkey);
    return matches;
}

TEST_F(SignTool, EarlierHostsGetTheirBareSignatureOnlyWhenAskedFor) {
    const ToolRun keygen = runTool({"keygen", "--key", key.string()});
    ASSERT_EQ(keygen.Status, 0);
    const std::string publicKey = lastLine(keygen.Output);
    ASSERT_EQ(runTool({"sign", file.string(), "--key", key.string(), "--role=host", "--version=7"}).Status,
              0);
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".release"));
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".sig"));

    ASSERT_EQ(runTool({"sign", file.string(), "--key", key.string(), "--role=host", "--version=7",
                       "--legacy-signature"})
                  .Status,
              0);
    EXPECT_TRUE(hostAccepts(publicKey, file, test::ReadFile(file.string() + ".release"), "host", 7));
    EXPECT_TRUE(
        bareSignatureMatches(publicKey, test::ReadFile(file), test::ReadFile(file.string() + ".sig")));
    EXPECT_FALSE(
        bareSignatureMatches(publicKey, test::ReadFile(file) + "x", test::ReadFile(file.string() + ".sig")));
    EXPECT_EQ(runTool({"sign", file.string(), "--key", key.string(), "--role=host", "--version=7",
                       "--legacy-signature=yes"})
                  .Status,
              2);
}

TEST_F(SignTool, PrintedKeyPairBelongsTogether) {
    const ToolRun keygen = runTool({"keygen"});
    ASSERT_EQ(keygen.Status, 0);
    ASSERT_NE(keygen.Output.find("-----BEGIN PRIVATE KEY-----"), std::string::npos);
    // The printed text works as the key file as it stands: the line after the PEM block is ignored.
    std::ofstream(key) << keygen.Output;
    const ToolRun derived = runTool({"public-key", "--key", key.string()});
    ASSERT_EQ(derived.Status, 0);
    EXPECT_EQ(lastLine(derived.Output), lastLine(keygen.Output));
}

TEST_F(SignTool, RefusesWhatItCannotDo) {
    ASSERT_EQ(runTool({"keygen", "--key", key.string()}).Status, 0);
    const std::string kept = test::ReadFile(key);
    std::ofstream(scratch.Path / "not-a-key.pem") << "hello\n";
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {{"keygen", "--key", key.string()}, 1}, // a kept key is never overwritten
        {{"sign", file.string(), "--key", (scratch.Path / "absent.pem").string(), "--role=child",
          "--version=1"},
         1},
        {{"sign", file.string(), "--key", (scratch.Path / "not-a-key.pem").string(), "--role=child",
          "--version=1"},
         1},
        {{"sign", (scratch.Path / "absent").string(), "--key", key.string(), "--role=child", "--version=1"},
         1},
        {{"sign", file.string(), "--key", key.string(), "--version=1"}, 2},
        {{"sign", file.string(), "--key", key.string(), "--role=parent", "--version=1"}, 2},
        {{"sign", file.string(), "--key", key.string(), "--role=child"}, 2},
        {{"sign", file.string(), "--key", key.string(), "--role=child", "--version=3a"}, 2},
        {{"sign", file.string()}, 2},
        {{"sign", "--key", key.string()}, 2},
        {{"frobnicate"}, 2},
        {{}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        EXPECT_EQ(runTool(c.arguments).Status, c.status);
    }
    EXPECT_EQ(test::ReadFile(key), kept);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".release"));
}

} // namespace
