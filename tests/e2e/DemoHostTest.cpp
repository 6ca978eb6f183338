// The demo host under the test's X server: splash, main window with its header, the close
// button, and the tray item with trayer as the notification area.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/DesktopSession.h"
#include "support/ScratchFolder.h"
#include "support/StandInChild.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::Program;

namespace {

const std::filesystem::path binFolder = VELMORA_BIN_DIR;
const std::filesystem::path screens = binFolder.parent_path() / "tests" / "screens";

bool near(const test::Rgb& pixel, int red, int green, int blue, int tolerance = 24) {
    return std::abs(pixel.Red - red) <= tolerance && std::abs(pixel.Green - green) <= tolerance &&
           std::abs(pixel.Blue - blue) <= tolerance;
}

std::string describe(const test::Rgb& pixel) {
    return std::to_string(pixel.Red) + "," + std::to_string(pixel.Green) + "," + std::to_string(pixel.Blue);
}

// Where the logo's white mark starts in the header's row at height 40 (window coordinates), or
// -1 when there is none.
int logoMarkLeft(const std::filesystem::path& shot, const test::WindowGeometry& window) {
    const auto row = test::PixelRow(shot, window.Left, window.Top + 40, window.Width);
    for (size_t x = 0; x < row.size(); ++x) {
        if (near(row[x], 255, 255, 255, 30)) {
            return static_cast<int>(x);
        }
    }
    return -1;
}

// The mark is drawn 8 pixels into the logo picture.
constexpr int markInset = 8;

// The title of the shipped child application's page.
std::string shippedPageTitle() {
    std::ifstream stream(std::filesystem::path(VELMORA_SOURCE_DIR) / "childapp" / "web" / "index.html");
    const std::string page(std::istreambuf_iterator<char>(stream), {});
    const auto start = page.find("<title>");
    const auto end = page.find("</title>");
    if (start == std::string::npos || end == std::string::npos) {
        return {};
    }
    // The page marks its connection state in parentheses until it has heard from the host, then
    // shows the bare title.
    const std::string title = page.substr(start + 7, end - start - 7);
    return title.substr(0, title.find(" ("));
}

struct DemoHost : ::testing::Test {
    test::ScratchFolder scratch;
    std::filesystem::path home = scratch.Path / "home";
    std::map<std::string, std::string> environment = test::PrivateHomeEnvironment(home);

    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no display: run under script/xvfb-run";
        }
    }

    // Installs a child application newer than the shipped copy, so that it stays: it serves
    // the page "Demo Page".
    void installStandInChild() { test::InstallStandInChild(home); }

    std::unique_ptr<Program> startDemo() {
        return std::make_unique<Program>(binFolder / "velmorabundle-demo", std::vector<std::string>{},
                                         environment, scratch.Path / "demo.log");
    }

    std::optional<test::WindowGeometry> pageWindow(Program& demo, const std::string& title = "Demo Page") {
        const auto windows = test::VisibleWindows(demo.Pid, "^" + title + "$");
        if (windows.empty()) {
            return std::nullopt;
        }
        return test::GeometryOf(windows.front());
    }

    std::string log() {
        std::ifstream stream(scratch.Path / "demo.log");
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }
};

TEST_F(DemoHost, SplashCentredThenMainWindowWithHeaderAndCloseEndsWithoutTray) {
    installStandInChild();
    environment["VELMORA_E2E_CHILD_DELAY_MS"] = "3000";
    auto demo = startDemo();

    std::optional<test::WindowGeometry> splash;
    ASSERT_TRUE(test::WaitFor(
        [&] { return (splash = test::VisibleWindowSized(demo->Pid, 544, 272)).has_value(); }, 20s))
        << log();
    const auto [screenWidth, screenHeight] = test::DisplaySize();
    EXPECT_EQ(splash->Left, (screenWidth - 544) / 2);
    EXPECT_EQ(splash->Top, (screenHeight - 272) / 2);
    std::this_thread::sleep_for(300ms);
    const auto splashShot = screens / "demo-splash.png";
    ASSERT_TRUE(test::Screenshot(splashShot));
    // The background picture covers the window: blue from corner to corner.
    for (const auto& [x, y] : {std::pair{4, 4}, {539, 4}, {4, 267}, {539, 267}}) {
        const auto pixel = test::PixelAt(splashShot, splash->Left + x, splash->Top + y);
        EXPECT_GT(pixel.Blue, 150) << x << "," << y << ": " << describe(pixel);
        EXPECT_GT(pixel.Blue, pixel.Red + 40) << x << "," << y << ": " << describe(pixel);
    }
    // The logo's white mark sits at the logo canvas's top-left.
    const auto mark = test::PixelAt(splashShot, splash->Left + 65 + 14, splash->Top + 76 + 40);
    EXPECT_TRUE(near(mark, 255, 255, 255, 30)) << describe(mark);

    std::optional<test::WindowGeometry> main;
    ASSERT_TRUE(test::WaitFor([&] { return (main = pageWindow(*demo)).has_value(); }, 40s)) << log();
    // Ready closed the splash.
    ASSERT_TRUE(test::WaitFor([&] { return !test::VisibleWindowSized(demo->Pid, 544, 272); }, 5s));
    EXPECT_EQ(main->Width, 900);
    EXPECT_EQ(main->Height, 875);
    // The viewer paints its page a moment after the window shows (longer on a slow machine);
    // until then the window's own grey shows below the header.
    const auto mainShot = screens / "demo-main.png";
    test::Rgb page{};
    const bool painted = test::WaitFor(
        [&] {
            if (!test::Screenshot(mainShot)) {
                return false;
            }
            page = test::PixelAt(mainShot, main->Left + 600, main->Top + 500);
            return near(page, 255, 255, 255, 8);
        },
        15s);
    // Should another window cover the page, the tree of mapped windows tells whose it is.
    EXPECT_TRUE(painted) << describe(page) << "\n"
                         << test::ShellOutput("xwininfo -root -tree | grep -v '(has no name)'");
    const auto header = test::PixelAt(mainShot, main->Left + 5, main->Top + 40);
    EXPECT_TRUE(near(header, 0x00, 0x7C, 0xFB)) << describe(header);
    const auto headerRight = test::PixelAt(mainShot, main->Left + main->Width - 5, main->Top + 75);
    EXPECT_TRUE(near(headerRight, 0x00, 0x7C, 0xFB)) << describe(headerRight);
    // The window's first placement counts as a resize: the logo is centred before the user
    // touches the window.
    EXPECT_NEAR(logoMarkLeft(mainShot, *main), (900 - 413) / 2 + markInset, 2);

    // Resized wider, the header follows the window's width and the logo stays centred in it.
    test::ShellOutput("xdotool windowsize " + std::to_string(main->Id) + " 1301 900");
    ASSERT_TRUE(test::WaitFor([&] { return test::GeometryOf(main->Id).Width == 1301; }, 5s));
    std::this_thread::sleep_for(1s);
    const auto resizedShot = screens / "demo-main-resized.png";
    ASSERT_TRUE(test::Screenshot(resizedShot));
    const auto farRight = test::PixelAt(resizedShot, main->Left + 1296, main->Top + 40);
    EXPECT_TRUE(near(farRight, 0x00, 0x7C, 0xFB)) << describe(farRight);
    auto resized = test::GeometryOf(main->Id);
    EXPECT_NEAR(logoMarkLeft(resizedShot, resized), (1301 - 413) / 2 + markInset, 2);

    // No notification area shows the icon here: the close button ends the program.
    test::RequestClose(main->Id);
    EXPECT_EQ(demo->WaitExit(15s), 0) << log();
}

// Nothing installed yet: the host installs its shipped child application, which answers, and its
// page replaces the splash.
TEST_F(DemoHost, ShippedChildApplicationShowsItsPageAfterTheSplash) {
    const std::string title = shippedPageTitle();
    ASSERT_FALSE(title.empty());
    auto demo = startDemo();
    ASSERT_TRUE(test::WaitFor([&] { return test::VisibleWindowSized(demo->Pid, 544, 272).has_value(); }, 20s))
        << log();
    std::optional<test::WindowGeometry> main;
    ASSERT_TRUE(test::WaitFor([&] { return (main = pageWindow(*demo, title)).has_value(); }, 40s)) << log();
    ASSERT_TRUE(test::WaitFor([&] { return !test::VisibleWindowSized(demo->Pid, 544, 272); }, 5s));
    std::this_thread::sleep_for(500ms);
    const auto shot = screens / "demo-shipped-child.png";
    ASSERT_TRUE(test::Screenshot(shot));
    const auto header = test::PixelAt(shot, main->Left + 5, main->Top + 40);
    EXPECT_TRUE(near(header, 0x00, 0x7C, 0xFB)) << describe(header);
    EXPECT_TRUE(
        std::filesystem::exists(home / ".local/share/com.velmorabundle.demo/application/velmorabundleweb"));
    test::RequestClose(main->Id);
    EXPECT_EQ(demo->WaitExit(15s), 0) << log();
    // A normal run from start to close says nothing on standard error: no GLib criticals or
    // warnings.
    const std::string said = log();
    EXPECT_EQ(said.find("CRITICAL"), std::string::npos) << said;
    EXPECT_EQ(said.find("WARNING"), std::string::npos) << said;
}

TEST_F(DemoHost, TrayBringsTheHiddenWindowBackAndItsMenuExits) {
    if (std::system("command -v trayer >/dev/null") != 0) {
        GTEST_SKIP() << "trayer is not installed";
    }
    installStandInChild();
    Program tray("/usr/bin/trayer",
                 {"--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32"},
                 environment, scratch.Path / "trayer.log");
    std::this_thread::sleep_for(500ms);
    auto demo = startDemo();

    std::optional<test::WindowGeometry> main;
    ASSERT_TRUE(test::WaitFor([&] { return (main = pageWindow(*demo)).has_value(); }, 40s)) << log();
    std::optional<test::WindowGeometry> icon;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            for (unsigned long id : test::VisibleWindows(demo->Pid)) {
                const auto geometry = test::GeometryOf(id);
                if (geometry.Width <= 64 && geometry.Height <= 64) {
                    icon = geometry;
                    return true;
                }
            }
            return false;
        },
        10s))
        << "the tray icon was not embedded";
    ASSERT_TRUE(test::Screenshot(screens / "demo-tray.png"));

    // The close button only hides the window.
    test::RequestClose(main->Id);
    ASSERT_TRUE(test::WaitFor([&] { return !pageWindow(*demo); }, 5s));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(demo->Running());

    // A double click on the icon shows it again.
    const std::string centre =
        std::to_string(icon->Left + icon->Width / 2) + " " + std::to_string(icon->Top + icon->Height / 2);
    test::ShellOutput("xdotool mousemove " + centre + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(test::WaitFor([&] { return pageWindow(*demo).has_value(); }, 5s));
    // A single left click does nothing more.
    test::ShellOutput("xdotool mousemove " + centre + " click 1");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(pageWindow(*demo).has_value());
    EXPECT_TRUE(demo->Running());

    // The right button's menu: dismissed, nothing happens.
    test::ShellOutput("xdotool mousemove " + centre + " click 3");
    std::this_thread::sleep_for(700ms);
    ASSERT_TRUE(test::Screenshot(screens / "demo-tray-menu.png"));
    test::ShellOutput("xdotool key Escape");
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(demo->Running());
    EXPECT_TRUE(pageWindow(*demo).has_value());

    // Its "Exit" ends the program.
    test::ShellOutput("xdotool mousemove " + centre + " click 3");
    std::this_thread::sleep_for(700ms);
    test::ShellOutput("xdotool key Down Return");
    EXPECT_EQ(demo->WaitExit(15s), 0) << log();
}

} // namespace
