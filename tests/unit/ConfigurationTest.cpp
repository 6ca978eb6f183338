// Reading the installed child application's "application.json".
#include <gtest/gtest.h>

#include <fstream>

#include "platform/Errors.h"
#include "platform/fake/FakePlatform.h"
#include "support/ScratchFolder.h"
#include "view/View.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

// The using declarations make these members of View public, so that the tests can set the data
// folder, load directly and look at the result.
class ConfigView : public View {
public:
    using View::appConfig;
    using View::applicationLoadConfig;
    using View::dataPath;
    using View::View;
};

struct Configuration : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
    ConfigView view{platform};
    fs::path file;

    void SetUp() override {
        // The view is never opened here, so the data folder that loading depends on is set by
        // hand. `file` must follow the layout the view reads, "application/application.json" below
        // that folder.
        view.dataPath = scratch.Path / "data" / "com.example.app";
        file = *view.dataPath / "application" / "application.json";
    }
    // Creates the folder only when a test writes, so a test that never calls this sees the state
    // of a first start. Each call replaces the whole text.
    void write(const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }
    // Gives the message of the exception, or an empty text when loading succeeds. Exceptions not
    // derived from std::exception pass through.
    std::string loadFailure() {
        try {
            view.applicationLoadConfig();
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }
};

TEST_F(Configuration, FirstStartWithoutApplicationFolderGivesAnEmptyObject) {
    view.applicationLoadConfig();
    ASSERT_TRUE(view.appConfig);
    EXPECT_EQ(*view.appConfig, Json::object());
    EXPECT_FALSE(fs::exists(file.parent_path())); // neither created nor checked
}

TEST_F(Configuration, ReadsTheFileWithAllItsMembers) {
    write("{\"name\":\"demo\",\"version\":7}");
    view.applicationLoadConfig();
    EXPECT_EQ(view.appConfig->value("version", 0), 7);
    EXPECT_EQ(view.appConfig->value("name", ""), "demo");

    // The second text has no version. If loading merged into the earlier object, the 7 would still
    // be there.
    write("{\"name\":\"no version\"}");
    view.applicationLoadConfig();
    EXPECT_EQ(*view.appConfig, Json({{"name", "no version"}})); // replaced as a whole
}

TEST_F(Configuration, FileGoneAfterALoadKeepsTheEarlierObject) {
    write("{\"version\":3}");
    view.applicationLoadConfig();
    // A file that is gone leaves the loaded object as it was, unlike one that is there but cannot
    // be read, which resets it to an empty object.
    fs::remove(file);
    view.applicationLoadConfig();
    EXPECT_EQ(view.appConfig->value("version", 0), 3);
}

TEST_F(Configuration, FileThatCannotBeReadCountsAsEmpty) {
    write("{\"version\":3}");
    view.applicationLoadConfig();
    // An item of that name that opens but cannot be read.
    fs::remove(file);
    // A folder now stands where the file was. The version 3 loaded before must not survive this.
    fs::create_directories(file);
    view.applicationLoadConfig();
    ASSERT_TRUE(view.appConfig);
    EXPECT_EQ(*view.appConfig, Json::object());
}

TEST_F(Configuration, TextThatIsNoJsonObjectRaisesAndKeepsTheEarlierObject) {
    write("{\"version\":5}");
    view.applicationLoadConfig();
    // The last two are valid JSON but no objects, and the empty text is no JSON at all. Each one
    // must raise before the stored object is touched, which is why version 5 from the load above
    // is still found after every round.
    for (const std::string text : {"{\"version\":", "not json", "", "5", "\"text\""}) {
        SCOPED_TRACE(text);
        write(text);
        EXPECT_EQ(loadFailure(), "Malformed application configuration data detected.");
        EXPECT_EQ(view.appConfig->value("version", 0), 5);
    }
}

TEST_F(Configuration, MissingDataFolderIsAMissingObject) {
    // An unset folder and an empty path are separate cases, and both must raise. After the first,
    // no configuration object may exist, not even an empty one.
    view.dataPath.reset();
    EXPECT_THROW(view.applicationLoadConfig(), MissingObjectError);
    EXPECT_FALSE(view.appConfig);
    view.dataPath = fs::path();
    EXPECT_EQ(loadFailure(), "Unable to locate user path.");
}

} // namespace
