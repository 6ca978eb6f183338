// The child's whole process tree: a stop ends the group politely first, a child that ends by
// itself is reaped with what it started, and a host killed with SIGKILL leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/DemoChild.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"

extern char** environ;

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

// Whether any process with this id exists, a zombie included.
bool processExists(std::int64_t pid) {
    return std::filesystem::exists("/proc/" + std::to_string(pid));
}

std::vector<std::int64_t> numbersIn(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::vector<std::int64_t> numbers;
    std::int64_t number = 0;
    while (stream >> number) {
        numbers.push_back(number);
    }
    return numbers;
}

std::string textOf(const std::filesystem::path& file) {
    std::ifstream stream(file);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

// A child that starts two helpers (one of them with a helper of its own), writes their process
// ids into "$1" once all are running, and logs every SIGTERM that reaches one of them into "$2".
// With "$3" = "exit" it ends by itself once the helpers run.
std::filesystem::path writeTreeScript(const std::filesystem::path& folder) {
    const auto script = folder / "tree.sh";
    std::ofstream(script) << R"sh(#!/bin/sh
trap 'echo child >> "$2"; exit 0' TERM
: > "$2.ids"
sh -c 'trap "echo helper >> \"$1\"; exit 0" TERM; sleep 300 & echo $! >> "$1.ids"; wait' helper "$2" &
echo $! >> "$2.ids"
sh -c 'sleep 300 & echo $! >> "$1.ids"; wait' nested "$2" &
echo $! >> "$2.ids"
while [ "$(wc -l < "$2.ids")" -lt 4 ]; do sleep 0.01; done
mv "$2.ids" "$1"
[ "$3" = exit ] && exit 0
while true; do sleep 1; done
)sh";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

struct ProcessTree : ::testing::Test {
    test::ScratchFolder scratch;
    std::filesystem::path script = writeTreeScript(scratch.Path);
    std::filesystem::path ids = scratch.Path / "ids";
    std::filesystem::path signals = scratch.Path / "signals";

    std::vector<std::int64_t> helpers() {
        EXPECT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(ids); }, 10s));
        return numbersIn(ids);
    }
    bool allGone(const std::vector<std::int64_t>& pids) {
        for (const auto pid : pids) {
            if (!test::ProcessGone(pid)) {
                return false;
            }
        }
        return true;
    }
};

TEST_F(ProcessTree, AStopSendsSigtermToTheWholeGroupFirst) {
    posix::PosixProcesses processes;
    const auto child = processes.Start(script, {ids.string(), signals.string()});
    ASSERT_GT(child, 0);
    const auto tree = helpers();
    ASSERT_EQ(tree.size(), 4u);
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_TRUE(processes.Stop(child));
    // Both took the polite signal and ended on it, well before SIGKILL would have come.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1500ms);
    std::istringstream lines(textOf(signals));
    std::vector<std::string> heard{std::istream_iterator<std::string>(lines), {}};
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, (std::vector<std::string>{"child", "helper"}));
    EXPECT_FALSE(processExists(child)) << "not reaped";
    EXPECT_TRUE(test::WaitUntil([&] { return allGone(tree); }, 2s));
}

TEST_F(ProcessTree, AChildThatEndsByItselfIsReapedAndItsHelpersEnd) {
    posix::PosixProcesses processes;
    const auto child = processes.Start(script, {ids.string(), signals.string(), "exit"});
    ASSERT_GT(child, 0);
    const auto tree = helpers();
    // No zombie is left, and nothing it started runs on.
    EXPECT_TRUE(test::WaitUntil([&] { return !processExists(child); }, 5s));
    EXPECT_TRUE(test::WaitUntil([&] { return allGone(tree); }, 5s));
    EXPECT_FALSE(processes.Stop(child)) << "it had ended already";
}

// The host is killed with SIGKILL: neither it nor its guardian can ask politely, and the
// parent-death signal reaches only the direct child. Nothing of the tree may be left after a
// second, every time.
TEST_F(ProcessTree, AHostKilledWithSigkillLeavesNothingBehind) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        SCOPED_TRACE(attempt);
        std::filesystem::remove(ids);
        int output[2];
        ASSERT_EQ(::pipe(output), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const std::string standIn = VELMORA_HOST_STAND_IN;
        std::vector<std::string> arguments = {standIn, script.string(), ids.string(), signals.string()};
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_t host = 0;
        ASSERT_EQ(posix_spawn(&host, standIn.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // However the attempt ends, the stand-in does not outlive it.
        const std::unique_ptr<pid_t, void (*)(pid_t*)> killHost(&host, [](pid_t* pid) {
            ::kill(*pid, SIGKILL);
            ::waitpid(*pid, nullptr, 0);
        });
        ::close(output[1]);
        const std::string line = test::ReadLine(output[0]);
        ::close(output[0]);
        const std::int64_t child = std::stoll(line.empty() ? "0" : line);
        ASSERT_GT(child, 0);
        auto tree = helpers();
        ASSERT_EQ(tree.size(), 4u);
        tree.push_back(child);

        ::kill(host, SIGKILL);
        EXPECT_TRUE(test::WaitUntil([&] { return allGone(tree); }, 1s));
    }
}

} // namespace
