// The demo as a native Wayland client, on Weston's headless backend: no X display at all. The
// compositor places windows there and tells nobody where; the demo's page and its window size
// must work all the same, and the splash must still come and go. Screenshots come from the
// compositor's screenshooter.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/DesktopSession.h"
#include "support/ScratchFolder.h"
#include "support/SessionBus.h"
#include "support/SqliteProbe.h"
#include "support/StandInChild.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::Program;

namespace {

const std::filesystem::path binFolder = VELMORA_BIN_DIR;
const std::filesystem::path screens = binFolder.parent_path() / "tests" / "screens";
constexpr const char* socketName = "wayland-velmora";
constexpr int outputWidth = 1280;
constexpr int outputHeight = 1024;

// Tells the test it is shown (with its size), waits for the test's go, maximises the window on
// the first run, and quits once the window has its new size.
constexpr const char* sizePage = R"html(<!doctype html>
<meta charset="utf-8">
<title>Wayland</title>
<body style="margin:0;background:#2e8b57">
<script type="module">
import { connect } from '/velmorabundle.js';
const bundle = await connect();
const run = Number(await bundle.settingRead('e2e.run', '0')) + 1;
bundle.settingWrite('e2e.run', run);
bundle.settingWrite('e2e.shown', `${run} ${innerWidth}x${innerHeight}`);
while (!(await bundle.fileRead('{appuser}/go')).result) {
    await new Promise((resolve) => setTimeout(resolve, 100));
}
if (run === 1) {
    const resized = new Promise((resolve) => addEventListener('resize', resolve, { once: true }));
    bundle.windowMessage('maximize');
    await resized;
}
bundle.quit();
</script>
)html";

// Tells the test it is shown, then closes its window when the test says so.
constexpr const char* closingPage = R"html(<!doctype html>
<meta charset="utf-8">
<title>Wayland</title>
<body style="margin:0;background:#2e8b57">
<script type="module">
import { connect } from '/velmorabundle.js';
const bundle = await connect();
bundle.settingWrite('e2e.shown', 'yes');
while (!(await bundle.fileRead('{appuser}/close')).result) {
    await new Promise((resolve) => setTimeout(resolve, 100));
}
bundle.windowMessage('close');
</script>
)html";

struct DemoWayland : ::testing::Test {
    test::ScratchFolder scratch;
    std::filesystem::path home = scratch.Path / "home";
    std::filesystem::path runtime = scratch.Path / "runtime";
    std::filesystem::path dataFolder = home / ".local/share/com.velmorabundle.demo";
    std::map<std::string, std::string> environment = test::PrivateHomeEnvironment(home);
    std::unique_ptr<Program> weston;

    void SetUp() override {
        if (!std::filesystem::exists("/usr/bin/weston") ||
            !std::filesystem::exists("/usr/bin/weston-screenshooter")) {
            GTEST_SKIP() << "weston is not installed";
        }
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(scratch.Path / "shots");
        environment["XDG_RUNTIME_DIR"] = runtime.string();
        // --debug lets the screenshooter in.
        weston = std::make_unique<Program>(
            "/usr/bin/weston",
            std::vector<std::string>{"--backend=headless-backend.so", "--use-pixman",
                                     "--width=" + std::to_string(outputWidth),
                                     "--height=" + std::to_string(outputHeight),
                                     std::string("--socket=") + socketName, "--debug", "--idle-time=0"},
            environment, scratch.Path / "weston.log");
        ASSERT_TRUE(test::WaitFor([&] { return std::filesystem::exists(runtime / socketName); }, 20s))
            << text(scratch.Path / "weston.log");
        // The demo finds the compositor as every Wayland client does, and no X server to fall back to.
        environment["WAYLAND_DISPLAY"] = socketName;
        environment["DISPLAY"] = "";
    }

    static std::string text(const std::filesystem::path& file) {
        std::ifstream stream(file);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }
    std::string log() { return text(scratch.Path / "demo.log"); }

    // The real demo child, newer than the shipped copy so that it stays, with the test's page.
    void installDemoChild(const char* page) {
        const auto application = dataFolder / "application";
        std::filesystem::create_directories(dataFolder);
        std::filesystem::copy(binFolder / "resources/compiled/linux", application,
                              std::filesystem::copy_options::recursive);
        std::ofstream(application / "application.json", std::ios::trunc)
            << R"({"version": 999, "bundleId": "com.velmorabundle.demo"})";
        std::ofstream(application / "web/index.html", std::ios::trunc) << page;
    }

    std::unique_ptr<Program> startDemo() {
        return std::make_unique<Program>(binFolder / "velmorabundle-demo", std::vector<std::string>{},
                                         environment, scratch.Path / "demo.log");
    }

    // A screenshot of the compositor's output, saved as `name` among the test screens.
    std::filesystem::path screenshot(const std::string& name) {
        const auto shots = scratch.Path / "shots";
        for (const auto& entry : std::filesystem::directory_iterator(shots)) {
            std::filesystem::remove(entry.path());
        }
        std::ostringstream command;
        command << "cd '" << shots.string() << "' && XDG_RUNTIME_DIR='" << runtime.string()
                << "' WAYLAND_DISPLAY=" << socketName << " /usr/bin/weston-screenshooter";
        test::ShellOutput(command.str());
        for (const auto& entry : std::filesystem::directory_iterator(shots)) {
            std::filesystem::create_directories(screens);
            const auto target = screens / name;
            std::filesystem::copy_file(entry.path(), target,
                                       std::filesystem::copy_options::overwrite_existing);
            return target;
        }
        return {};
    }

    // The share of the screenshot's pixels that an ImageMagick command line leaves white, in pixels.
    static int pixelsWhite(const std::filesystem::path& shot, const std::string& operations) {
        const std::string fraction = test::ShellOutput("convert '" + shot.string() + "' -alpha off " +
                                                       operations + " -format '%[fx:mean]' info:");
        return static_cast<int>(std::atof(fraction.c_str()) * outputWidth * outputHeight + 0.5);
    }
    // Pixels within `fuzz` percent of the colour ("#rrggbb").
    static int pixelsNear(const std::filesystem::path& shot, const std::string& colour, int fuzz = 5) {
        return pixelsWhite(shot, "-fuzz " + std::to_string(fuzz) + "% -transparent '" + colour +
                                     "' -alpha extract -negate");
    }
    // Pixels bluer than red by the share (clearly blue at 30%): the splash's backdrop is a
    // gradient of blues.
    static int bluePixels(const std::filesystem::path& shot, int abovePercent = 30) {
        return pixelsWhite(shot, "\\( -clone 0 -channel B -separate +channel \\) "
                                 "\\( -clone 0 -channel R -separate +channel \\) -delete 0 "
                                 "-compose Minus_Src -composite -threshold " +
                                     std::to_string(abovePercent) + "%");
    }

    std::optional<std::string> setting(const std::string& name) {
        const auto database = dataFolder / "data.db";
        if (!std::filesystem::exists(database)) {
            return std::nullopt;
        }
        try {
            const auto rows =
                test::QueryFile(database, "SELECT value FROM config WHERE name = '" + name + "';");
            return rows.empty() ? std::nullopt : std::optional<std::string>(rows[0][0]);
        } catch (const std::exception&) {
            return std::nullopt; // not created yet
        }
    }

    // The host's own lines of warning, without GTK's complaint about the headless compositor
    // having no seat (no keyboard, no pointer), which a real session always has.
    std::vector<std::string> warnings() {
        std::vector<std::string> found;
        std::istringstream lines(log());
        for (std::string line; std::getline(lines, line);) {
            const bool warning = line.find("WARNING") != std::string::npos ||
                                 line.find("CRITICAL") != std::string::npos ||
                                 line.find("Gtk-Message") != std::string::npos;
            if (warning && line.find("gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed") ==
                               std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }
};

TEST_F(DemoWayland, ShowsItsPageAndRemembersItsSizeAcrossTwoRuns) {
    installDemoChild(sizePage);

    std::string maximised;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        std::filesystem::remove(dataFolder / "go");
        auto demo = startDemo();
        std::optional<std::string> shown;
        ASSERT_TRUE(test::WaitFor(
            [&] {
                shown = setting("e2e.shown");
                return shown && shown->rfind(std::to_string(run) + " ", 0) == 0;
            },
            60s))
            << log();
        // The page fills the window below the header: its size tells the window's.
        const std::string expected =
            run == 1 ? "1 900x794"
                     : "2 " + maximised.substr(0, maximised.find(' ')) + "x" +
                           std::to_string(std::stoi(maximised.substr(maximised.find(' ') + 1)) - 81);
        EXPECT_EQ(*shown, expected);

        // On the screen: the page's green and the header's blue, as large as the window makes them.
        std::filesystem::path shot;
        ASSERT_TRUE(test::WaitFor(
            [&] {
                shot = screenshot("demo-wayland-run" + std::to_string(run) + ".png");
                return !shot.empty() && pixelsNear(shot, "#2e8b57") > 200 * 200;
            },
            20s));
        EXPECT_GT(pixelsNear(shot, "#007cfb"), 600 * 60);

        std::ofstream(dataFolder / "go") << "go";
        EXPECT_EQ(demo->WaitExit(20s), 0) << log();
        if (run == 1) {
            // The maximised size, as the compositor gave it, is what the next run opens with.
            const auto width = setting("width");
            const auto height = setting("height");
            ASSERT_TRUE(width && height);
            EXPECT_EQ(std::stoi(*width), outputWidth);
            EXPECT_GT(std::stoi(*height), 875);
            maximised = *width + " " + *height;
        }
        // Position memory is skipped where the window system places windows itself.
        EXPECT_FALSE(setting("left"));
        EXPECT_FALSE(setting("top"));
        EXPECT_TRUE(warnings().empty()) << log();
    }
}

TEST_F(DemoWayland, TheSplashShowsWhileLoadingAndClosesOnThePage) {
    // The stand-in child answers late, so that the splash stays a while.
    test::InstallStandInChild(home);
    environment["VELMORA_E2E_CHILD_DELAY_MS"] = "4000";
    auto demo = startDemo();

    // The splash: its blue backdrop, about its size (544 by 272), and no header yet.
    const int splashArea = 544 * 272;
    std::filesystem::path shot;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            shot = screenshot("demo-wayland-splash.png");
            return !shot.empty() && bluePixels(shot) > splashArea * 3 / 4;
        },
        20s))
        << log();
    EXPECT_LT(bluePixels(shot), splashArea * 5 / 4);

    // The page: white below the header (the window's own grey until the viewer paints), and the splash gone:
    // what blue is left is the header's (900 by 81 less its logo), well under the splash's.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            shot = screenshot("demo-wayland-page.png");
            return !shot.empty() && pixelsNear(shot, "#ffffff", 1) > 800 * 700;
        },
        40s))
        << log();
    ASSERT_TRUE(test::WaitFor(
        [&] {
            shot = screenshot("demo-wayland-page.png");
            return bluePixels(shot) < splashArea * 3 / 5;
        },
        10s));
    EXPECT_TRUE(demo->Running());
    EXPECT_TRUE(warnings().empty()) << log();
}

// XEmbed has no place on Wayland; a StatusNotifierWatcher on the session bus (as KDE Plasma and
// GNOME with its AppIndicator extension have) shows the item there.
TEST_F(DemoWayland, TheTrayItemReachesThePanelThroughTheWatcher) {
    if (!test::DBusAvailable()) {
        GTEST_SKIP() << "dbus-daemon or python3-dbus is not installed";
    }
    test::PrivateSessionBus bus(scratch.Path);
    test::StandInWatcher watcher(bus, scratch.Path / "watcher.log");
    environment["DBUS_SESSION_BUS_ADDRESS"] = bus.Address;
    installDemoChild(closingPage);
    auto demo = startDemo();
    ASSERT_TRUE(test::WaitFor([&] { return setting("e2e.shown").has_value(); }, 60s)) << log();
    const std::string marker = "registered ";
    ASSERT_TRUE(test::WaitFor([&] { return watcher.Log().find(marker) != std::string::npos; }, 10s))
        << watcher.Log();
    const auto start = watcher.Log().find(marker) + marker.size();
    const std::string item = watcher.Log().substr(start, watcher.Log().find('/', start) - start);
    auto callItem = [&](const std::string& interfaceMethod, const std::string& path,
                        const std::string& arguments) {
        test::ShellOutput("gdbus call --address '" + bus.Address + "' --dest " + item + " --object-path " +
                          path + " --method " + interfaceMethod + " -- " + arguments);
    };
    auto pageShown = [&](const std::string& name) {
        const auto shot = screenshot(name);
        return !shot.empty() && pixelsNear(shot, "#2e8b57") > 200 * 200;
    };
    ASSERT_TRUE(test::WaitFor([&] { return pageShown("demo-wayland-tray-shown.png"); }, 20s));

    // Closed, the window only hides: the panel shows the item. (Weston fades it out: gone is
    // when not even the header's blue is left.)
    std::ofstream(dataFolder / "close") << "close";
    ASSERT_TRUE(test::WaitFor(
        [&] {
            const auto shot = screenshot("demo-wayland-tray-hidden.png");
            return !shot.empty() && bluePixels(shot, 5) < 50;
        },
        20s));
    EXPECT_TRUE(demo->Running());

    // A click on the item brings it back.
    callItem("org.kde.StatusNotifierItem.Activate", "/StatusNotifierItem", "0 0");
    ASSERT_TRUE(test::WaitFor([&] { return pageShown("demo-wayland-tray-activated.png"); }, 20s));

    // A menu asked for over the bus has nothing to stand on under Wayland (no surface, no input
    // event): none shows, and nothing waits for it.
    callItem("org.kde.StatusNotifierItem.ContextMenu", "/StatusNotifierItem", "200 200");

    // Exit in the panel's menu ends the program.
    callItem("com.canonical.dbusmenu.Event", "/MenuBar", "1 clicked '<0>' 0");
    EXPECT_EQ(demo->WaitExit(20s), 0) << log();
    EXPECT_TRUE(warnings().empty()) << log();
}

} // namespace
