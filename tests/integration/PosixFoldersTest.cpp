// The per-user folders by the XDG Base Directory rules, read from the real environment.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "platform/posix/PosixFolders.h"
#include "support/ScopedEnvironment.h"

using namespace VelmoraBundle;
using std::nullopt;
using std::optional;
using std::string;

namespace {

// One environment and the folders expected from it. An optional without a value leaves the
// variable unset, while an empty string sets it to nothing; the rules must treat both alike, so
// each has its own case.
struct FolderCase {
    const char* name;
    optional<string> xdgDataHome;
    optional<string> xdgConfigHome;
    optional<string> home;
    // Empty: below the password database's home folder.
    string userData;
    // Empty has the same meaning as for userData.
    string userPreferences;
};

// Looks up the home folder of the real user id, without using HOME. The result is an empty path if
// the user has no entry.
std::filesystem::path passwordHome() {
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

struct PosixFolderRules : ::testing::TestWithParam<FolderCase> {};

TEST_P(PosixFolderRules, UserDataAndPreferencesFollowTheXdgVariablesOnlyWhenAbsolute) {
    const FolderCase& given = GetParam();
    test::ScopedEnvironment environment;
    environment.Set("XDG_DATA_HOME", given.xdgDataHome);
    environment.Set("XDG_CONFIG_HOME", given.xdgConfigHome);
    environment.Set("HOME", given.home);
    posix::PosixFolders folders;
    // With an empty expectation and a password database home of /home/ann, ".config" becomes
    // /home/ann/.config.
    const auto expected = [](const string& path, const char* belowPasswordHome) {
        return path.empty() ? passwordHome() / belowPasswordHome : std::filesystem::path(path);
    };
    EXPECT_EQ(folders.UserData(), expected(given.userData, ".local/share"));
    EXPECT_EQ(folders.UserPreferences(), expected(given.userPreferences, ".config"));
}

// The cases walk down the fallbacks: an absolute XDG variable wins, an unset, empty or relative
// one gives way to HOME, and an unset or empty HOME gives way to the password database. "Relative"
// shows that "data" is ignored rather than resolved against the current folder. The case names
// become part of the test names, so they must be unique and use only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Environment, PosixFolderRules,
                         ::testing::Values(FolderCase{"BothSet", "/srv/data", "/srv/config", "/home/ann",
                                                      "/srv/data", "/srv/config"},
                                           FolderCase{"Unset", nullopt, nullopt, "/home/ann",
                                                      "/home/ann/.local/share", "/home/ann/.config"},
                                           FolderCase{"Empty", "", "", "/home/ann", "/home/ann/.local/share",
                                                      "/home/ann/.config"},
                                           FolderCase{"Relative", "data", "./config", "/home/ann",
                                                      "/home/ann/.local/share", "/home/ann/.config"},
                                           FolderCase{"NoHomeVariable", nullopt, nullopt, nullopt, "", ""},
                                           FolderCase{"EmptyHomeVariable", "relative", nullopt, "", "", ""}),
                         [](const auto& info) { return string(info.param.name); });

TEST(PosixFolders, TemporaryIsTmpdirWhenAbsolute) {
    test::ScopedEnvironment environment;
    // Built before TMPDIR is changed, so the checks below pass only if the variable is read at
    // each call.
    posix::PosixFolders folders;
    environment.Set("TMPDIR", "/var/tmp");
    EXPECT_EQ(folders.Temporary(), "/var/tmp");
    // A relative value counts as no value, so the result is /tmp, just as when the variable is
    // unset.
    environment.Set("TMPDIR", "tmp");
    EXPECT_EQ(folders.Temporary(), "/tmp");
    environment.Set("TMPDIR", nullopt);
    EXPECT_EQ(folders.Temporary(), "/tmp");
}

} // namespace
