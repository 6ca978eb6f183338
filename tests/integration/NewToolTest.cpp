// velmorabundle-new as a developer runs it: the key pair it keeps, and what it refuses to do.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>

#include "support/DesktopSession.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

const fs::path tool = fs::path(VELMORA_BIN_DIR) / "velmorabundle-new";

// GoogleTest builds a new fixture for each test, so keys and folders made in one test are not seen
// by the next.
struct NewTool : ::testing::Test {
    // Must stay the first member: the paths below are initialised from it, in order of
    // declaration.
    test::ScratchFolder scratch;
    fs::path config = scratch.Path / "config";
    fs::path output = scratch.Path / "output.log";

    // Runs the tool through the shell inside the scratch folder and returns its exit code, or -1
    // if the shell did not exit normally. XDG_CONFIG_HOME points into the scratch folder, which
    // keeps the developer's real keys out of the test. The arguments are pasted in unquoted so
    // that the shell splits them into words. Each run replaces the output file, so read it before
    // the next run.
    int run(const std::string& arguments) {
        const std::string command = "cd '" + scratch.Path.string() + "' && XDG_CONFIG_HOME='" +
                                    config.string() + "' '" + tool.string() + "' " + arguments + " > '" +
                                    output.string() + "' 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Reads the key from the generated CMakeLists.txt. It must be exactly 44 characters of the
    // Base64 alphabet; otherwise the result is empty. Two missing keys would compare equal, so
    // check for an empty result before comparing.
    std::string publicKeyOf(const std::string& app) {
        std::smatch found;
        const std::string text = test::ReadFile(scratch.Path / app / "CMakeLists.txt");
        return std::regex_search(text, found,
                                 std::regex(R"re(set\(APP_UPDATE_PUBLIC_KEY "([A-Za-z0-9+/=]{44})"\))re"))
                   ? found[1].str()
                   : "";
    }
};

TEST_F(NewTool, KeepsOneKeyPerBundleIdentifierAndNeverOverwritesIt) {
    ASSERT_EQ(run("first --bundle-id=com.example.shared"), 0) << test::ReadFile(output);
    // The key file is named after the bundle identifier, not the application, which is what lets
    // two applications share it.
    const fs::path key = config / "velmorabundle" / "keys" / "com.example.shared.pem";
    const std::string pem = test::ReadFile(key);
    ASSERT_FALSE(publicKeyOf("first").empty());
    struct stat info {};
    ASSERT_EQ(::stat(key.parent_path().c_str(), &info), 0);
    // The mask drops the file type bits from the mode; 0700 leaves the key folder to its owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A second application of the same identifier signs with the same key.
    ASSERT_EQ(run("second --bundle-id=com.example.shared --child=cpp"), 0) << test::ReadFile(output);
    EXPECT_EQ(publicKeyOf("second"), publicKeyOf("first"));
    // Comparing the whole file shows that the second run did not write a new key over the old one.
    EXPECT_EQ(test::ReadFile(key), pem);
    ASSERT_EQ(run("third --bundle-id=com.example.other"), 0) << test::ReadFile(output);
    EXPECT_NE(publicKeyOf("third"), publicKeyOf("first"));
    EXPECT_TRUE(fs::exists(scratch.Path / "second" / "child" / "main.cpp"));
    EXPECT_FALSE(fs::exists(scratch.Path / "second" / "child" / "server.mjs"));
}

TEST_F(NewTool, RefusesWithoutLeavingAnythingBehind) {
    fs::create_directories(scratch.Path / "taken");
    std::ofstream(scratch.Path / "taken" / "mine.txt") << "mine";
    EXPECT_EQ(run("taken --bundle-id=com.example.taken"), 1);
    EXPECT_EQ(test::ReadFile(scratch.Path / "taken" / "mine.txt"), "mine");
    // Counts the folder's entries: 1 means that only mine.txt is there.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path / "taken"), fs::directory_iterator()), 1);
    // The private key may not land in the folder that goes into the repository.
    EXPECT_EQ(run("inside --bundle-id=com.example.inside --key-file=inside/key.pem"), 1);
    EXPECT_NE(test::ReadFile(output).find("outside the application's folder"), std::string::npos);
    EXPECT_FALSE(fs::exists(scratch.Path / "inside"));
    // Here the exit code is 2 and the usage text is printed, while the two refusals above return
    // 1.
    EXPECT_EQ(run("Bad --bundle-id=com.example.bad"), 2);
    EXPECT_NE(test::ReadFile(output).find("Usage: velmorabundle-new"), std::string::npos);
    EXPECT_FALSE(fs::exists(config / "velmorabundle" / "keys" / "com.example.bad.pem"));
}

} // namespace
