// The host view's data folder and settings store on real SQLite files below the fake platform's
// per-user data folder, and the page's setting messages answered from that database.
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/Errors.h"
#include "platform/fake/FakePlatform.h"
#include "support/ScratchFolder.h"
#include "support/SqliteProbe.h"
#include "support/StartLine.h"
#include "view/View.h"

using namespace VelmoraBundle;
using test::QueryValue;

namespace {

class DatabaseView : public View {
public:
    using View::databaseConnect;
    using View::dataPath;
    using View::URL;
    using View::View;
    void Dispatch(const std::string& name, const Json& parameters) { handleEvent(name, parameters); }
};

struct ViewDatabase : ::testing::Test {
    static constexpr const char* bundleId = "com.example.storage";
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
    DatabaseView view{platform};

    ViewDatabase() {
        view.Project().BundleID = bundleId;
        view.URL = "http://127.0.0.1:8123";
    }
    std::filesystem::path folder() const { return scratch.Path / "data" / bundleId; }
    std::filesystem::path file() const { return folder() / "data.db"; }
};

std::string text(const SettingValue& value) {
    return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : "(not text)";
}

TEST_F(ViewDatabase, ConnectMakesTheDataFolderNamedByTheBundleIdentifier) {
    ASSERT_FALSE(std::filesystem::exists(scratch.Path / "data"));
    view.databaseConnect();
    ASSERT_TRUE(view.dataPath.has_value());
    EXPECT_EQ(*view.dataPath, folder());
    EXPECT_EQ(QueryValue(file(), "PRAGMA user_version;"), "1");
    EXPECT_EQ(QueryValue(file(), "PRAGMA journal_mode;"), "wal");
    EXPECT_EQ(platform.Log_.Identifier(), bundleId);
    EXPECT_TRUE(platform.Log_.Lines().empty());
    EXPECT_FALSE(platform.Application.QuitStatus.has_value());
}

TEST_F(ViewDatabase, SettingsConnectOnTheirOwnAndKeepTheWindowEdgesAsText) {
    view.SettingWrite("left", std::int64_t{120});
    EXPECT_EQ(QueryValue(file(), "SELECT value FROM config WHERE name = 'left';"), "120");
    EXPECT_EQ(text(view.SettingRead("left", std::int64_t{-1})), "120");
    EXPECT_EQ(view.SettingRead("top", std::int64_t{-1}), SettingValue(std::int64_t{-1}));
}

TEST_F(ViewDatabase, IdentifiersThatCannotNameOneFolderFailAtConnect) {
    for (const std::string& identifier :
         {std::string(), std::string("."), std::string(".."), std::string("com/example"), std::string("/tmp"),
          std::string("../com.example"), std::string("com.example\0other", 17)}) {
        DatabaseView other(platform);
        other.Project().BundleID = identifier;
        try {
            other.databaseConnect();
            ADD_FAILURE() << "accepted \"" << identifier << "\"";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("cannot name a data folder"), std::string::npos)
                << error.what();
        }
        EXPECT_THROW(other.SettingRead("left", std::int64_t{-1}), std::runtime_error) << identifier;
        EXPECT_FALSE(other.dataPath.has_value());
    }
    EXPECT_FALSE(std::filesystem::exists(scratch.Path / "data"));
    EXPECT_FALSE(std::filesystem::exists("/tmp/data.db"));
}

TEST_F(ViewDatabase, WithoutAPerUserDataFolderTheApplicationQuits) {
    platform.Folders_.NoUserData = true;
    view.databaseConnect();
    EXPECT_EQ(platform.Application.QuitStatus, 0);
    EXPECT_FALSE(view.dataPath.has_value());
    EXPECT_EQ(view.SettingRead("left", std::int64_t{-1}), SettingValue(std::int64_t{-1}));
    view.SettingWrite("left", std::int64_t{120});
    EXPECT_TRUE(platform.Log_.Lines().empty());
    EXPECT_FALSE(std::filesystem::exists(scratch.Path / "data"));
}

TEST_F(ViewDatabase, ADataFolderThatCannotBeMadeFailsTheConnect) {
    std::ofstream(scratch.Path / "data") << "a file where the per-user folder should be";
    try {
        view.databaseConnect();
        ADD_FAILURE() << "connected";
    } catch (const IOError& error) {
        EXPECT_EQ(std::string(error.what())
                      .rfind("Cannot create the data folder \"" + folder().string() + "\": ", 0),
                  0u)
            << error.what();
    }
    EXPECT_FALSE(view.dataPath.has_value());
    EXPECT_TRUE(platform.Log_.Lines().empty());
}

TEST_F(ViewDatabase, TheLoaderAndTheUserInterfaceConnectingAtOnceShareOneFile) {
    for (int round = 0; round < 8; ++round) {
        DatabaseView other(platform);
        other.Project().BundleID = "com.example.race" + std::to_string(round);
        test::StartLine start(2);
        std::thread loader([&] {
            start.ArriveAndWait();
            other.databaseConnect();
            other.SettingWrite("loader", std::int64_t{round});
        });
        start.ArriveAndWait();
        other.SettingWrite("page", std::int64_t{round});
        loader.join();
        const auto file = scratch.Path / "data" / other.Project().BundleID / "data.db";
        EXPECT_EQ(test::QueryFile(file, "SELECT name, value FROM config ORDER BY name;"),
                  (test::Rows{{"loader", std::to_string(round)}, {"page", std::to_string(round)}}));
    }
    EXPECT_TRUE(platform.Log_.Lines().empty());
}

TEST_F(ViewDatabase, ThePagesSettingMessagesUseTheDatabase) {
    view.Dispatch("internal_settingRead", {{"name", "theme"}, {"value", "dark"}});
    view.Dispatch("internal_settingWrite", {{"name", "theme"}, {"value", "light"}});
    view.Dispatch("internal_settingWrite", {{"name", 5}, {"value", true}});
    view.Dispatch("internal_settingRead", {{"name", "theme"}, {"value", "dark"}});

    const auto sent = platform.HttpClient.Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Content, R"({"name":"internal_settingRead","data":{"name":"theme","value":"dark"}})");
    EXPECT_EQ(sent[1].Content, R"({"name":"internal_settingRead","data":{"name":"theme","value":"light"}})");
    EXPECT_EQ(QueryValue(file(), "SELECT value FROM config WHERE name = '5';"), "true");
}

} // namespace
