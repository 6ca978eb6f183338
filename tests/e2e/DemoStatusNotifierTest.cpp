// The demo's tray item on a desktop with a StatusNotifierWatcher (as KDE Plasma and GNOME with
// its AppIndicator extension have): a private session bus with the stand-in watcher, and the
// panel's clicks sent over the bus as a panel sends them.
#include <gtest/gtest.h>

#include <fstream>

#include "support/ScratchFolder.h"
#include "support/SessionBus.h"
#include "support/StandInChild.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::Program;

namespace {

const std::filesystem::path binFolder = VELMORA_BIN_DIR;
const std::filesystem::path screens = binFolder.parent_path() / "tests" / "screens";

struct DemoStatusNotifier : ::testing::Test {
    test::ScratchFolder scratch;
    std::filesystem::path home = scratch.Path / "home";
    std::map<std::string, std::string> environment = test::PrivateHomeEnvironment(home);
    std::unique_ptr<test::PrivateSessionBus> bus;
    std::unique_ptr<test::StandInWatcher> watcher;
    std::unique_ptr<Program> demo;
    std::string item; // the demo's item's bus name

    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no display: run under script/xvfb-run";
        }
        if (!test::DBusAvailable()) {
            GTEST_SKIP() << "dbus-daemon or python3-dbus is not installed";
        }
        bus = std::make_unique<test::PrivateSessionBus>(scratch.Path);
        environment["DBUS_SESSION_BUS_ADDRESS"] = bus->Address;
        watcher = std::make_unique<test::StandInWatcher>(*bus, scratch.Path / "watcher.log");
        // A child application newer than the shipped copy stays installed; it serves "Demo Page".
        test::InstallStandInChild(home);
    }

    // Starts the demo and waits for its page and for its item to be registered.
    void startDemo() {
        demo = std::make_unique<Program>(binFolder / "velmorabundle-demo", std::vector<std::string>{},
                                         environment, scratch.Path / "demo.log");
        ASSERT_TRUE(test::WaitFor([&] { return pageWindow().has_value(); }, 40s)) << log();
        const std::string marker = "registered ";
        ASSERT_TRUE(test::WaitFor([&] { return watcher->Log().find(marker) != std::string::npos; }, 10s))
            << watcher->Log();
        const std::string text = watcher->Log();
        const auto start = text.find(marker) + marker.size();
        item = text.substr(start, text.find('/', start) - start);
    }

    std::optional<test::WindowGeometry> pageWindow() {
        const auto windows = test::VisibleWindows(demo->Pid, "^Demo Page$");
        if (windows.empty()) {
            return std::nullopt;
        }
        return test::GeometryOf(windows.front());
    }

    // A call on the bus as a panel makes it; returns once answered.
    std::string busCall(const std::string& destination, const std::string& path, const std::string& method,
                        const std::string& arguments = "") {
        return test::ShellOutput("gdbus call --address '" + bus->Address + "' --dest " + destination +
                                 " --object-path " + path + " --method " + method + " -- " + arguments);
    }
    std::string callItem(const std::string& method, const std::string& arguments = "0 0") {
        return busCall(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem." + method, arguments);
    }

    std::string log() {
        std::ifstream stream(scratch.Path / "demo.log");
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }
};

TEST_F(DemoStatusNotifier, ActivateShowsTheHiddenWindowAndTheContextMenuExits) {
    startDemo();
    auto main = pageWindow();
    // A host shows the item, so the close button only hides the window.
    test::RequestClose(main->Id);
    ASSERT_TRUE(test::WaitFor([&] { return !pageWindow(); }, 5s));
    EXPECT_TRUE(demo->Running());

    // A primary click on the item in the panel brings the window back.
    callItem("Activate");
    ASSERT_TRUE(test::WaitFor([&] { return pageWindow().has_value(); }, 5s)) << log();

    // The menu of ContextMenu: dismissed, nothing happens; its "Exit" ends the program.
    const auto before = test::VisibleWindows(demo->Pid);
    auto menuShown = [&] { return test::VisibleWindows(demo->Pid).size() > before.size(); };
    callItem("ContextMenu", "100 100");
    ASSERT_TRUE(test::WaitFor(menuShown, 5s)) << log();
    ASSERT_TRUE(test::Screenshot(screens / "demo-notifier-menu.png"));
    test::ShellOutput("xdotool key Escape");
    ASSERT_TRUE(test::WaitFor([&] { return !menuShown(); }, 5s));
    EXPECT_TRUE(demo->Running());
    EXPECT_TRUE(pageWindow().has_value());

    callItem("ContextMenu", "100 100");
    ASSERT_TRUE(test::WaitFor(menuShown, 5s)) << log();
    test::ShellOutput("xdotool key Down Return");
    EXPECT_EQ(demo->WaitExit(15s), 0) << log();
}

TEST_F(DemoStatusNotifier, ExitInTheMenuThePanelShowsEndsTheProgram) {
    startDemo();
    const std::string layout = busCall(item, "/MenuBar", "com.canonical.dbusmenu.GetLayout", "0 -1 '[]'");
    EXPECT_NE(layout.find("'label': <'Exit'>"), std::string::npos) << layout;
    busCall(item, "/MenuBar", "com.canonical.dbusmenu.Event", "1 clicked '<0>' 0");
    EXPECT_EQ(demo->WaitExit(15s), 0) << log();
}

TEST_F(DemoStatusNotifier, WithTheWatcherGoneTheCloseButtonEndsTheProgram) {
    startDemo();
    watcher->Stop();
    // Once the bus has seen the watcher go, the demo has been told so before any later call.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return busCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus.NameHasOwner",
                           "org.kde.StatusNotifierWatcher") == "(false,)";
        },
        10s));
    busCall(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
            "org.kde.StatusNotifierItem Id");
    test::RequestClose(pageWindow()->Id);
    EXPECT_EQ(demo->WaitExit(15s), 0) << log();
}

} // namespace
