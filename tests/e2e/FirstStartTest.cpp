// The demo host's first start with an empty data folder: it installs the child application that
// ships in its resources, launches it from there and shows its page; later starts keep the
// installed child unless the shipped copy is newer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/DesktopSession.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path binFolder = VELMORA_BIN_DIR;
const fs::path shipped = binFolder / "resources" / "compiled" / "linux";

std::string readFile(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

struct FirstStart : ::testing::Test {
    test::ScratchFolder scratch;
    fs::path home = scratch.Path / "home";
    fs::path installed = home / ".local/share/com.velmorabundle.demo/application";
    std::map<std::string, std::string> environment = test::PrivateHomeEnvironment(home);

    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no display: run under script/xvfb-run";
        }
        if (!fs::exists(shipped / "velmorabundleweb")) {
            GTEST_SKIP() << "the demo child application is not built";
        }
        fs::create_directories(home);
    }

    std::string log() { return readFile(scratch.Path / "demo.log"); }

    // Starts the demo, waits for the child's page, keeps a picture of the screen and closes the
    // window again.
    void startAndClose(const std::string& screenshot) {
        test::Program demo(binFolder / "velmorabundle-demo", {}, environment, scratch.Path / "demo.log");
        std::vector<unsigned long> page;
        ASSERT_TRUE(test::WaitFor(
            [&] { return !(page = test::VisibleWindows(demo.Pid, "^VelmoraBundle demo$")).empty(); }, 40s))
            << log();
        std::this_thread::sleep_for(1s);
        const fs::path screens = binFolder.parent_path() / "tests" / "screens";
        fs::create_directories(screens);
        EXPECT_TRUE(test::Screenshot(screens / screenshot));
        test::RequestClose(page.front());
        EXPECT_EQ(demo.WaitExit(15s), 0) << log();
    }
};

TEST_F(FirstStart, InstallsTheShippedChildAndKeepsItUntilTheShippedCopyIsNewer) {
    startAndClose("first-start.png");
    ASSERT_TRUE(fs::is_regular_file(installed / "velmorabundleweb")) << log();
    EXPECT_NE(fs::status(installed / "velmorabundleweb").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_EQ(readFile(installed / "application.json"), readFile(shipped / "application.json"));
    EXPECT_TRUE(fs::is_directory(installed / "web"));

    // The same version installed: the next start leaves the folder as it is.
    std::ofstream(installed / "kept.txt") << "from the first start";
    startAndClose("second-start.png");
    EXPECT_TRUE(fs::exists(installed / "kept.txt"));

    // An older version installed: the shipped copy replaces the whole folder.
    std::ofstream(installed / "application.json", std::ios::trunc) << R"({"version": 0})";
    startAndClose("older-installed-start.png");
    EXPECT_FALSE(fs::exists(installed / "kept.txt"));
    EXPECT_EQ(readFile(installed / "application.json"), readFile(shipped / "application.json"));
}

} // namespace
