// The settings store on its own, without a view: which data folder it forms, and when none.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/fake/FakePlatform.h"
#include "storage/SettingsStore.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;

namespace {

// The folders and the log are handed to the store when it is built, so both must be declared
// before it.
struct SettingsStoreTest : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakeFolders folders{scratch.Path};
    fake::RecordingLog log;
    SettingsStore store{folders, log};
};

TEST_F(SettingsStoreTest, FormsTheFolderOfTheIdentifierOnceAndKeepsAGivenOne) {
    std::optional<std::filesystem::path> folder;
    // An empty folder asks the store to form one: the call fills it in and creates it on disk.
    SettingsDatabase* database = store.Database("com.example.store", folder);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(folder, scratch.Path / "data" / "com.example.store");
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
    EXPECT_EQ(log.Identifier(), "com.example.store");
    database->Write("theme", std::string("dark"));
    // The same database answers later calls, whatever they name.
    EXPECT_EQ(store.Database("com.example.other", folder), database);
    EXPECT_EQ(database->Read("theme", std::string()), SettingValue(std::string("dark")));

    // A new store is needed here, since the first already holds its database and would answer with
    // it whatever folder it is given.
    SettingsStore given(folders, log);
    std::optional<std::filesystem::path> chosen = scratch.Path / "chosen";
    std::filesystem::create_directories(*chosen);
    ASSERT_NE(given.Database("com.example.store", chosen), nullptr);
    EXPECT_EQ(chosen, scratch.Path / "chosen");
}

TEST_F(SettingsStoreTest, RefusesIdentifiersThatNameNoSingleFolderAndHasNoneWithoutAUserFolder) {
    // The length of 3 keeps the zero byte and the letter after it; without it the text would end
    // at "a" and hold no embedded zero.
    for (const std::string& identifier :
         std::vector<std::string>{"", ".", "..", "a/b", "../up", std::string("a\0b", 3)}) {
        std::optional<std::filesystem::path> folder;
        EXPECT_THROW(store.Database(identifier, folder), std::runtime_error) << identifier;
        EXPECT_FALSE(folder);
    }
    folders.NoUserData = true;
    std::optional<std::filesystem::path> folder;
    // The refused calls above left the store without a database; otherwise this call would answer
    // with that one instead of null.
    EXPECT_EQ(store.Database("com.example.store", folder), nullptr);
    EXPECT_FALSE(folder);
    EXPECT_FALSE(std::filesystem::exists(scratch.Path / "data"));
}

} // namespace
