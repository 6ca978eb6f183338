// The host runner with a child written in Node on the library in sdk/node: the host installs it,
// launches it, shows its page, and the page's settings travel to the host and back through it.
#include <gtest/gtest.h>

#include <fstream>

#include "support/ChildParents.h"
#include "support/DesktopSession.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::Program;
namespace fs = std::filesystem;

namespace {

const fs::path binFolder = VELMORA_BIN_DIR;
const fs::path sourceFolder = VELMORA_SOURCE_DIR;
const fs::path screens = binFolder.parent_path() / "tests" / "screens";

// A host folder of its own: the runner (linked, since it finds its resources beside the path it
// was started by), its web process extension and, as its shipped child, the Node application with
// the library as a package.
fs::path makeHostFolder(const fs::path& folder) {
    const fs::path shipped = folder / "resources" / "compiled" / "linux";
    fs::create_directories(shipped / "node_modules" / "velmorabundle-child");
    std::error_code error;
    fs::create_hard_link(binFolder / "velmorabundle-run", folder / "velmorabundle-run", error);
    if (error) {
        fs::copy_file(binFolder / "velmorabundle-run", folder / "velmorabundle-run");
    }
    // The viewer's web process extension, which gives the page its bridge, beside it as installed.
    fs::create_directory_symlink(binFolder / "resources" / "web-extension",
                                 folder / "resources" / "web-extension");
    const fs::path fixture = sourceFolder / "tests" / "e2e" / "nodechild";
    fs::copy(fixture, shipped, fs::copy_options::recursive);
    fs::copy_file(sourceFolder / "childapp" / "web" / "velmorabundle.js",
                  shipped / "web" / "velmorabundle.js");
    const fs::path library = sourceFolder / "sdk" / "node";
    const fs::path package = shipped / "node_modules" / "velmorabundle-child";
    fs::copy_file(library / "package.json", package / "package.json");
    fs::copy_file(library / "index.js", package / "index.js");
    fs::copy(library / "lib", package / "lib", fs::copy_options::recursive);
    return folder / "velmorabundle-run";
}

std::string readAll(const fs::path& file) {
    std::ifstream stream(file);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

struct NodeChild : ::testing::Test {
    test::ScratchFolder scratch;
    fs::path events = scratch.Path / "events.log";

    // A home of its own, and "{temporary}" in the scratch folder too.
    std::map<std::string, std::string> environment() {
        auto variables = test::PrivateHomeEnvironment(scratch.Path / "home");
        fs::create_directories(scratch.Path / "tmp");
        variables["TMPDIR"] = (scratch.Path / "tmp").string();
        return variables;
    }

    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no display: run under script/xvfb-run";
        }
        if (test::ShellOutput("command -v node").empty()) {
            GTEST_SKIP() << "no node on the PATH";
        }
    }
};

TEST_F(NodeChild, ShowsItsPageKeepsASettingAndPassesAFileOfAMegabyte) {
    const fs::path runner = makeHostFolder(scratch.Path / "host");
    Program host(runner,
                 {"--bundle-id=com.example.nodechild", "--executable-name=nodechild", "--events",
                  "--keep-on-heartbeat-failure"},
                 environment(), events);
    // The title is the page's last step: system data, a read, a write and a read have gone round,
    // and a megabyte file went to the host and came back through the child's parcels.
    const auto windows =
        test::WaitForWindows(host.Pid, "^Node child: none then hello from node, 1048576 bytes back$", 40s);
    ASSERT_FALSE(windows.empty()) << readAll(events)
                                  << test::ShellOutput(
                                         "xdotool search --onlyvisible --name . getwindowname %@");
    EXPECT_NE(readAll(events).find("\"Ready\""), std::string::npos);
    // The page's green fills the window once the viewer has painted it.
    const auto window = test::GeometryOf(windows.front());
    const fs::path shot = screens / "node-child.png";
    test::Rgb middle{};
    EXPECT_TRUE(test::WaitFor(
        [&] {
            if (!test::Screenshot(shot)) {
                return false;
            }
            middle = test::PixelAt(shot, window.Left + 10, window.Top + window.Height - 10);
            return middle.Red == 0x1e && middle.Green == 0x6b && middle.Blue == 0x3a;
        },
        15s))
        << middle.Red << "," << middle.Green << "," << middle.Blue;
    // The launched child is the Node program, on the ports the host drew.
    const std::string child = test::ShellOutput("pgrep -a -P " + test::ChildParents(host.Pid));
    EXPECT_NE(child.find("server.mjs --port="), std::string::npos) << child;
}

} // namespace
