// The host as the desktop sees it: the demo installed as its package installs it, its window's
// class and icon, one instance per bundle identifier on a session bus, and a host without one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

// The HTTP library before Xlib, whose macros (Status, None) clash with its names.
#include "support/LoopbackSite.h"
// clang-format off
#include "support/DesktopSession.h"
// clang-format on
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::Program;

namespace {

const std::filesystem::path binFolder = VELMORA_BIN_DIR;
const std::filesystem::path buildFolder = binFolder.parent_path();
const std::filesystem::path screens = buildFolder / "tests" / "screens";
const std::string demoId = "com.velmorabundle.demo";

std::string readText(const std::filesystem::path& file) {
    std::ifstream stream(file);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The title of the shipped child's page once it has heard from the host.
std::string shippedPageTitle() {
    const std::string page = readText(std::filesystem::path(VELMORA_SOURCE_DIR) / "childapp/web/index.html");
    const auto start = page.find("<title>") + 7;
    const std::string title = page.substr(start, page.find("</title>") - start);
    return title.substr(0, title.find(" ("));
}

// The value of one key of a desktop entry.
std::string desktopEntryValue(const std::string& entry, const std::string& key) {
    std::smatch match;
    return std::regex_search(entry, match, std::regex("(^|\n)" + key + "=([^\n]*)")) ? match[2].str() : "";
}

// Width and height of a PNG file, from its header.
std::pair<int, int> pngSize(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    unsigned char header[24] = {};
    stream.read(reinterpret_cast<char*>(header), sizeof header);
    auto number = [&](int at) {
        return (header[at] << 24) | (header[at + 1] << 16) | (header[at + 2] << 8) | header[at + 3];
    };
    return {number(16), number(20)};
}

struct DesktopIdentity : ::testing::Test {
    test::ScratchFolder scratch;
    std::filesystem::path home = scratch.Path / "home";
    std::map<std::string, std::string> environment = test::PrivateHomeEnvironment(home);

    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no display: run under script/xvfb-run";
        }
    }

    // Installs the build as the package does, below root/usr; returns root.
    std::filesystem::path install() {
        const auto root = scratch.Path / "root";
        const std::string command = "DESTDIR='" + root.string() + "' cmake --install '" +
                                    buildFolder.string() + "' --prefix /usr > '" +
                                    (scratch.Path / "install.log").string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << readText(scratch.Path / "install.log");
        return root;
    }

    // A session bus of the test's own, which the programs started afterwards use.
    std::unique_ptr<Program> sessionBus() {
        const auto socket = scratch.Path / "bus";
        auto bus =
            std::make_unique<Program>("/usr/bin/dbus-daemon",
                                      std::vector<std::string>{"--session", "--nofork", "--nopidfile",
                                                               "--address=unix:path=" + socket.string()},
                                      std::map<std::string, std::string>{}, scratch.Path / "bus.log");
        EXPECT_TRUE(test::WaitFor([&] { return std::filesystem::exists(socket); }, 10s))
            << readText(scratch.Path / "bus.log");
        environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + socket.string();
        return bus;
    }

    std::unique_ptr<Program> start(const std::filesystem::path& program, std::vector<std::string> arguments,
                                   const std::string& logName) {
        return std::make_unique<Program>(program, arguments, environment, scratch.Path / logName);
    }

    std::optional<unsigned long> pageWindow(Program& program, const std::string& title) {
        const auto windows = test::VisibleWindows(program.Pid, "^" + title + "$");
        return windows.empty() ? std::nullopt : std::optional(windows.front());
    }

    std::string log(const std::string& name) { return readText(scratch.Path / name); }
};

std::string property(unsigned long window, const std::string& name) {
    return test::ShellOutput("xprop -id " + std::to_string(window) + " " + name);
}

unsigned long activeWindow() {
    return std::strtoul(test::ShellOutput("xdotool getactivewindow").c_str(), nullptr, 10);
}

TEST_F(DesktopIdentity, TheInstalledDemoRunsFromItsLinkWithItsClassAndIcon) {
    const auto root = install();
    const auto usr = root / "usr";

    // The desktop entry and the AppStream file pass their validators and name the bundle.
    const auto entryFile = usr / "share/applications" / (demoId + ".desktop");
    const auto metainfo = usr / "share/metainfo" / (demoId + ".metainfo.xml");
    EXPECT_EQ(std::system(("desktop-file-validate '" + entryFile.string() + "'").c_str()), 0);
    EXPECT_EQ(std::system(("appstreamcli validate --no-net '" + metainfo.string() + "' >/dev/null").c_str()),
              0)
        << test::ShellOutput("appstreamcli validate --no-net '" + metainfo.string() + "'");
    const std::string entry = readText(entryFile);
    EXPECT_EQ(desktopEntryValue(entry, "StartupWMClass"), demoId);
    EXPECT_EQ(desktopEntryValue(entry, "Icon"), demoId);
    // Given the links and files it is opened with, of the scheme and type it declares.
    EXPECT_EQ(desktopEntryValue(entry, "Exec"), "velmorabundle-demo %U");
    EXPECT_EQ(desktopEntryValue(entry, "MimeType"), "x-scheme-handler/velmorademo;text/plain;");
    EXPECT_NE(readText(metainfo).find("<launchable type=\"desktop-id\">" + demoId + ".desktop</launchable>"),
              std::string::npos);
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const auto icon = usr / "share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) /
                          "apps" / (demoId + ".png");
        EXPECT_EQ(pngSize(icon), std::make_pair(size, size)) << icon;
    }
    EXPECT_TRUE(std::filesystem::exists(usr / "share/icons/hicolor/scalable/apps" / (demoId + ".svg")));

    // The program in the programs folder is a link into the private folder, where its resources are.
    const auto link = usr / "bin/velmorabundle-demo";
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::canonical(link),
              std::filesystem::canonical(usr / "lib/velmorabundle/velmorabundle-demo"));
    EXPECT_TRUE(std::filesystem::exists(usr / "lib/velmorabundle/resources/compiled/linux/velmorabundleweb"));
    // The viewer's error page and the web process extension that keeps outside pages out.
    EXPECT_TRUE(std::filesystem::exists(usr / "lib/velmorabundle/resources/error-page.html"));
    EXPECT_TRUE(std::filesystem::exists(
        usr / "lib/velmorabundle/resources/web-extension/velmorabundle-webprocess.so"));

    // Started from that link, far from the build, it installs its child and shows the page.
    auto demo = start(link, {}, "demo.log");
    std::optional<unsigned long> window;
    ASSERT_TRUE(
        test::WaitFor([&] { return (window = pageWindow(*demo, shippedPageTitle())).has_value(); }, 40s))
        << log("demo.log");
    EXPECT_TRUE(std::filesystem::exists(home / ".local/share" / demoId / "application/velmorabundleweb"));
    // The page is drawn: below the header, more than a blank background's few colours.
    const auto shot = screens / "installed-demo.png";
    const auto area = test::GeometryOf(*window);
    const std::string pageArea = std::to_string(area.Width) + "x" + std::to_string(area.Height - 100) + "+" +
                                 std::to_string(area.Left) + "+" + std::to_string(area.Top + 100);
    EXPECT_TRUE(test::WaitFor(
        [&] {
            return test::Screenshot(shot) &&
                   std::atoi(test::ShellOutput("convert '" + shot.string() + "' -crop " + pageArea +
                                               " -format %k info:")
                                 .c_str()) > 20;
        },
        20s))
        << "the page stays blank: " << shot;

    // Docks tie the window to the desktop entry by its class, and show its icon.
    EXPECT_EQ(property(*window, "WM_CLASS"), "WM_CLASS(STRING) = \"" + demoId + "\", \"" + demoId + "\"");
    const std::string icon = property(*window, "_NET_WM_ICON");
    EXPECT_EQ(icon.rfind("_NET_WM_ICON(CARDINAL) = ", 0), 0u) << icon.substr(0, 200);
    EXPECT_NE(icon.find("Icon (48 x 48)"), std::string::npos) << icon.substr(0, 200);
}

TEST_F(DesktopIdentity, ASecondStartOfTheBundleBringsTheFirstWindowForwardAndEnds) {
    auto bus = sessionBus();
    Program manager("/usr/bin/openbox", {"--sm-disable"}, {}, scratch.Path / "openbox.log");
    test::LoopbackSite site(
        std::map<std::string, std::string>{{"/", "<title>Other Bundle</title>another bundle"}});

    auto first = start(binFolder / "velmorabundle-demo", {}, "first.log");
    std::optional<unsigned long> firstWindow;
    ASSERT_TRUE(test::WaitFor(
        [&] { return (firstWindow = pageWindow(*first, shippedPageTitle())).has_value(); }, 40s))
        << log("first.log");

    // Another bundle identifier runs beside it, and its new window takes the focus.
    auto other =
        start(binFolder / "velmorabundle-run",
              {"--bundle-id=com.example.otherbundle", "--application-url=" + site.URL()}, "other.log");
    std::optional<unsigned long> otherWindow;
    ASSERT_TRUE(
        test::WaitFor([&] { return (otherWindow = pageWindow(*other, "Other Bundle")).has_value(); }, 30s))
        << log("other.log");
    ASSERT_TRUE(test::WaitFor([&] { return activeWindow() == *otherWindow; }, 10s));

    // A second start of the demo hands over to the first and ends, without a child of its own.
    auto second = start(binFolder / "velmorabundle-demo", {}, "second.log");
    EXPECT_EQ(second->WaitExit(20s), 0) << log("second.log");
    EXPECT_TRUE(test::WaitFor([&] { return activeWindow() == *firstWindow; }, 10s))
        << "active: " << activeWindow() << ", first: " << *firstWindow;
    const auto child = home / ".local/share" / demoId / "application/velmorabundleweb";
    EXPECT_EQ(test::ShellOutput("pgrep -c -f '^" + child.string() + "'"), "1");
    EXPECT_TRUE(first->Running());
    EXPECT_TRUE(other->Running());
    ASSERT_TRUE(test::Screenshot(screens / "second-start.png"));
}

TEST_F(DesktopIdentity, WithoutASessionBusTheHostRunsAndSaysSo) {
    environment["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (scratch.Path / "no-bus").string();
    test::LoopbackSite site(std::map<std::string, std::string>{{"/", "<title>No Bus</title>no bus"}});
    auto host = start(binFolder / "velmorabundle-run",
                      {"--bundle-id=com.example.nobus", "--application-url=" + site.URL()}, "host.log");
    std::optional<unsigned long> window;
    ASSERT_TRUE(test::WaitFor([&] { return (window = pageWindow(*host, "No Bus")).has_value(); }, 30s))
        << log("host.log");
    // velmorabundle-run copies its log lines to the standard error stream.
    EXPECT_TRUE(test::WaitFor(
        [&] {
            return log("host.log").find("one instance per bundle identifier is not enforced") !=
                   std::string::npos;
        },
        10s))
        << log("host.log");
    EXPECT_EQ(property(*window, "WM_CLASS"),
              "WM_CLASS(STRING) = \"com.example.nobus\", \"com.example.nobus\"");
}

} // namespace
