// The host view's settings database in the real per-user data folder ($XDG_DATA_HOME or
// ~/.local/share), across two runs of the host.
#include <gtest/gtest.h>

#include "platform/posix/PosixFolders.h"
#include "support/FakeBackedPlatform.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchFolder.h"
#include "support/SqliteProbe.h"
#include "view/View.h"

using namespace VelmoraBundle;
using test::QueryValue;

namespace {

// The fake platform with the real special folders.
class RealFoldersPlatform final : public test::FakeBackedPlatform {
public:
    using FakeBackedPlatform::FakeBackedPlatform;
    platform::SpecialFolders& Folders() override { return folders; }

    posix::PosixFolders folders;
};

class DatabaseView : public View {
public:
    using View::databaseConnect;
    using View::dataPath;
    using View::View;
};

constexpr const char* bundleId = "com.example.foldertest";

struct SettingsFolder : ::testing::Test {
    test::ScratchFolder scratch;
    test::ScopedEnvironment environment;
    RealFoldersPlatform platform{scratch.Path / "platform"};

    // One run of the host: connect as the loader does, then the given settings work.
    template <typename Work> void run(Work work) {
        DatabaseView view(platform);
        view.Project().BundleID = bundleId;
        view.databaseConnect();
        work(view);
    }
};

TEST_F(SettingsFolder, TwoRunsShareTheFileInXdgDataHome) {
    const auto data = scratch.Path / "xdg data";
    environment.Set("XDG_DATA_HOME", data.string());
    run([](DatabaseView& view) { view.SettingWrite("left", std::int64_t{120}); });
    const auto file = data / bundleId / "data.db";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(QueryValue(file, "SELECT value FROM config WHERE name = 'left';"), "120");

    run([&](DatabaseView& view) {
        EXPECT_EQ(*view.dataPath, data / bundleId);
        EXPECT_EQ(view.SettingRead("left", std::int64_t{-1}), SettingValue(std::string("120")));
        view.SettingWrite("left", std::int64_t{200});
    });
    EXPECT_EQ(QueryValue(file, "SELECT COUNT(*) FROM config;"), "1");
    EXPECT_EQ(QueryValue(file, "SELECT value FROM config WHERE name = 'left';"), "200");
    EXPECT_EQ(QueryValue(file, "PRAGMA user_version;"), "1");
    EXPECT_TRUE(platform.Fake.Log_.Lines().empty());
}

TEST_F(SettingsFolder, ARelativeXdgDataHomeFallsBackToTheHomeFolder) {
    const auto home = scratch.Path / "home";
    environment.Set("HOME", home.string());
    environment.Set("XDG_DATA_HOME", "relative/data");
    run([](DatabaseView& view) { view.SettingWrite("top", std::int64_t{-5}); });
    EXPECT_EQ(QueryValue(home / ".local/share" / bundleId / "data.db", "SELECT value FROM config;"), "-5");
    EXPECT_FALSE(std::filesystem::exists("relative"));
}

} // namespace
