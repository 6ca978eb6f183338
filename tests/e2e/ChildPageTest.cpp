// The host runner with the demo child under the test's X server: the demo page appears and
// gets the host's first message through the child; a child that dies is noticed by the heartbeat.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <signal.h>

#include "support/ChildParents.h"
#include "support/DesktopSession.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::Program;

namespace {

const std::filesystem::path binFolder = VELMORA_BIN_DIR;
const std::filesystem::path screens = binFolder.parent_path() / "tests" / "screens";

struct ChildPage : ::testing::Test {
    test::ScratchFolder scratch;
    std::filesystem::path home = scratch.Path / "home";
    std::filesystem::path events = scratch.Path / "events.log";

    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no display: run under script/xvfb-run";
        }
    }

    std::unique_ptr<Program> startRunner(std::vector<std::string> extra = {}) {
        const std::map<std::string, std::string> environment = test::PrivateHomeEnvironment(home);
        std::vector<std::string> arguments{"--bundle-id=com.velmorabundle.demo",
                                           "--executable-name=velmorabundleweb",
                                           "--keep-on-heartbeat-failure", "--events"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<Program>(binFolder / "velmorabundle-run", arguments, environment, events);
    }

    std::string log() {
        std::ifstream stream(events);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }

    // The runner's child: the process whose parent is the runner or its guardian and whose
    // program is the child (its name is too long for the kernel's 15 characters of process
    // names).
    pid_t childOf(pid_t parent) {
        const std::string found =
            test::ShellOutput("pgrep -P " + test::ChildParents(parent) + " -f /velmorabundleweb");
        return found.empty() ? 0 : static_cast<pid_t>(std::stol(found));
    }
};

TEST_F(ChildPage, ShowsTheDemoPageAndNoticesALostChild) {
    auto runner = startRunner();
    // The title changes once the page has received the host's system data through the child.
    const auto windows = test::WaitForWindows(runner->Pid, "^VelmoraBundle Demo$", 40s);
    ASSERT_FALSE(windows.empty()) << log();
    EXPECT_NE(log().find("\"Ready\""), std::string::npos);
    // The viewer paints a moment after the title changes: the page's white header above its
    // blue-grey backdrop (the window's own background is a warmer grey).
    const auto window = test::GeometryOf(windows.front());
    const auto shot = screens / "child-page.png";
    test::Rgb header{}, backdrop{};
    const bool painted = test::WaitFor(
        [&] {
            if (!test::Screenshot(shot)) {
                return false;
            }
            header = test::PixelAt(shot, window.Left + 4, window.Top + 4);
            backdrop = test::PixelAt(shot, window.Left + 4, window.Top + window.Height - 4);
            return header.Red >= 253 && header.Blue >= 253 && backdrop.Blue > backdrop.Red + 3;
        },
        15s);
    EXPECT_TRUE(painted) << header.Red << "," << header.Green << "," << header.Blue << " over "
                         << backdrop.Red << "," << backdrop.Green << "," << backdrop.Blue;

    const pid_t child = childOf(runner->Pid);
    ASSERT_GT(child, 0);
    ::kill(child, SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    // A check runs every 10 seconds; the first one after the loss reports it.
    ASSERT_TRUE(test::WaitFor([&] { return log().find("\"HeartbeatFailed\"") != std::string::npos; }, 13s))
        << log();
    EXPECT_LT(std::chrono::steady_clock::now() - killed, 12s);
    EXPECT_NE(log().find(R"("event":"HeartbeatFailed","seconds":0)"), std::string::npos) << log();
    // The runner keeps waiting; the next check counts from the first failure.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            return std::regex_search(log(), std::regex(R"("event":"HeartbeatFailed","seconds":(9|10|11)\b)"));
        },
        13s))
        << log();
    EXPECT_TRUE(runner->Running());
}

TEST_F(ChildPage, TheSecureChildServesThePageOverItsOwnCertificate) {
    auto runner = startRunner({"--secure"});
    ASSERT_TRUE(test::WaitFor(
        [&] { return !test::VisibleWindows(runner->Pid, "^VelmoraBundle Demo$").empty(); }, 40s))
        << log();
    const std::string arguments =
        test::ShellOutput("pgrep -a -P " + test::ChildParents(runner->Pid) + " -f /velmorabundleweb");
    EXPECT_NE(arguments.find("--secureport="), std::string::npos) << arguments;
}

} // namespace
