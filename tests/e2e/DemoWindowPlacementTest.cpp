// A window remembered on a monitor that is gone: the next start opens it on the primary monitor.
#include <gtest/gtest.h>

#include <fstream>

#include "support/DesktopSession.h"
#include "support/ScratchFolder.h"
#include "support/StandInChild.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::Program;

namespace {

const std::filesystem::path binFolder = VELMORA_BIN_DIR;

TEST(DemoWindowPlacement, APositionOffEveryMonitorOpensCentredOnThePrimary) {
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "no display: run under script/xvfb-run";
    }
    test::ScratchFolder scratch;
    const auto home = scratch.Path / "home";
    const auto environment = test::PrivateHomeEnvironment(home);
    test::InstallStandInChild(home);
    auto log = [&] {
        std::ifstream stream(scratch.Path / "demo.log");
        return std::string(std::istreambuf_iterator<char>(stream), {});
    };
    auto pageWindow = [](Program& demo) -> std::optional<test::WindowGeometry> {
        const auto windows = test::VisibleWindows(demo.Pid, "^Demo Page$");
        if (windows.empty()) {
            return std::nullopt;
        }
        return test::GeometryOf(windows.front());
    };
    const auto [screenWidth, screenHeight] = test::DisplaySize();

    {
        // The window is dragged onto a second monitor right of this one, which then goes.
        Program demo(binFolder / "velmorabundle-demo", {}, environment, scratch.Path / "demo.log");
        std::optional<test::WindowGeometry> window;
        ASSERT_TRUE(test::WaitFor([&] { return (window = pageWindow(demo)).has_value(); }, 40s)) << log();
        const int farLeft = screenWidth + 300;
        test::ShellOutput("xdotool windowmove " + std::to_string(window->Id) + " " + std::to_string(farLeft) +
                          " 200");
        ASSERT_TRUE(test::WaitFor([&] { return test::GeometryOf(window->Id).Left == farLeft; }, 5s));
        // Without a notification area the close button ends the program, after the move was saved.
        test::RequestClose(window->Id);
        ASSERT_EQ(demo.WaitExit(15s), 0) << log();
    }

    Program demo(binFolder / "velmorabundle-demo", {}, environment, scratch.Path / "demo.log");
    std::optional<test::WindowGeometry> window;
    ASSERT_TRUE(test::WaitFor([&] { return (window = pageWindow(demo)).has_value(); }, 40s)) << log();
    EXPECT_EQ(window->Left, (screenWidth - 900) / 2);
    EXPECT_EQ(window->Top, (screenHeight - 875) / 2);
    test::RequestClose(window->Id);
    EXPECT_EQ(demo.WaitExit(15s), 0) << log();
}

} // namespace
