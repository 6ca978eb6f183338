// A termination request or an interrupt to the demo host or the runner closes the host through
// its closing protocol: the child is asked to end with SIGTERM first, and the host ends with
// status 0 within a second or two.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>

#include "support/ChildParents.h"
#include "support/DesktopSession.h"
#include "support/ScratchFolder.h"
#include "support/StandInChild.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path binFolder = VELMORA_BIN_DIR;

std::string textOf(const std::filesystem::path& file) {
    std::ifstream stream(file);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// The host's child application running the stand-in (its guardian's child), if any.
pid_t childOf(pid_t host) {
    const std::string pid =
        test::ShellOutput("pgrep -P " + test::ChildParents(host) + " -f /velmorabundleweb | head -n 1");
    return pid.empty() ? 0 : static_cast<pid_t>(std::stol(pid));
}

TEST(HostSignals, TermAndInterruptCloseThroughTheClosingProtocol) {
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "no display: run under script/xvfb-run";
    }
    const struct {
        const char* program;
        std::vector<std::string> arguments;
        int signal;
    } cases[] = {
        {"velmorabundle-demo", {}, SIGTERM},
        {"velmorabundle-demo", {}, SIGINT},
        {"velmorabundle-run",
         {"--bundle-id=com.velmorabundle.demo", "--executable-name=velmorabundleweb"},
         SIGTERM},
        {"velmorabundle-run",
         {"--bundle-id=com.velmorabundle.demo", "--executable-name=velmorabundleweb"},
         SIGINT},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(std::string(item.program) + " " + strsignal(item.signal));
        test::ScratchFolder scratch;
        const auto home = scratch.Path / "home";
        auto environment = test::PrivateHomeEnvironment(home);
        const auto signals = scratch.Path / "child-signals";
        environment["VELMORA_E2E_CHILD_SIGNAL_LOG"] = signals.string();
        // A stand-in child newer than the shipped copy, so that it stays.
        test::InstallStandInChild(home);
        const auto log = scratch.Path / "host.log";
        test::Program host(binFolder / item.program, item.arguments, environment, log);

        // The page is up: the window shows it, and the viewer has painted it (white).
        const auto windows = test::WaitForWindows(host.Pid, "^Demo Page$", 40s);
        ASSERT_FALSE(windows.empty()) << textOf(log);
        const auto shots = binFolder.parent_path() / "tests" / "screens";
        std::filesystem::create_directories(shots);
        const auto shot =
            shots / (std::string(item.program) + "-before-" + sigabbrev_np(item.signal) + ".png");
        const auto window = test::GeometryOf(windows.front());
        EXPECT_TRUE(test::WaitFor(
            [&] {
                if (!test::Screenshot(shot)) {
                    return false;
                }
                const auto pixel =
                    test::PixelAt(shot, window.Left + window.Width / 2, window.Top + window.Height - 40);
                return pixel.Red > 245 && pixel.Green > 245 && pixel.Blue > 245;
            },
            15s))
            << "the page was never painted";
        const pid_t child = childOf(host.Pid);
        ASSERT_GT(child, 0);

        ::kill(host.Pid, item.signal);
        EXPECT_EQ(host.WaitExit(10s), 0) << textOf(log);
        EXPECT_EQ(textOf(signals), "TERM\n") << "the child was not asked politely";
        EXPECT_NE(::kill(child, 0), 0) << "the child outlived the host";
    }
}

// Closing while the launch poll waits for a child that does not answer yet ends the host at
// once, not when the poll's half minute is up.
TEST(HostSignals, ATerminationDuringTheLaunchPollEndsTheHostAtOnce) {
    if (!std::getenv("DISPLAY")) {
        GTEST_SKIP() << "no display: run under script/xvfb-run";
    }
    test::ScratchFolder scratch;
    const auto home = scratch.Path / "home";
    auto environment = test::PrivateHomeEnvironment(home);
    // The stand-in waits a minute before it listens.
    environment["VELMORA_E2E_CHILD_DELAY_MS"] = "60000";
    const auto application = home / ".local/share/com.example.silent/application";
    std::filesystem::create_directories(application);
    std::filesystem::copy_file(binFolder.parent_path() / "tests" / "velmora-e2e-child",
                               application / "silent");
    std::ofstream(application / "application.json") << R"({"version": 1})";
    const auto log = scratch.Path / "host.log";
    test::Program host(binFolder / "velmorabundle-run",
                       {"--bundle-id=com.example.silent", "--executable-name=silent", "--events"},
                       environment, log);
    pid_t child = 0;
    ASSERT_TRUE(test::WaitFor(
        [&] {
            const std::string pid =
                test::ShellOutput("pgrep -P " + test::ChildParents(host.Pid) + " -f /silent");
            child = pid.empty() ? 0 : static_cast<pid_t>(std::stol(pid));
            return child > 0 && textOf(log).find(R"("state":3)") != std::string::npos;
        },
        30s))
        << textOf(log);
    ::kill(host.Pid, SIGTERM);
    // Well inside the poll's deadline; a host that waited for it would take half a minute.
    EXPECT_EQ(host.WaitExit(5s), 0) << textOf(log);
    EXPECT_NE(::kill(child, 0), 0) << "the child outlived the host";
}

} // namespace
