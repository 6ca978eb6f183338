// The child's whole process tree: a stop ends it politely first, a child that ends by itself is
// reaped with what it started, and neither a stop nor a host killed with SIGKILL leaves any
// descendant behind, whatever session or group it moved to, in each way of containment.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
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

bool allGone(const std::vector<std::int64_t>& pids) {
    for (const auto pid : pids) {
        if (!test::ProcessGone(pid)) {
            return false;
        }
    }
    return true;
}

// "record.sh FILE COMMAND...": appends its own process id to FILE and becomes COMMAND. The id is
// the one the host sees: the child may run in a PID namespace of its own, where "$$" and "$!"
// are other numbers, but /proc is the host's and names the reading shell in the host's terms.
std::filesystem::path writeRecordScript(const std::filesystem::path& folder) {
    const auto script = folder / "record.sh";
    std::ofstream(script) << R"sh(#!/bin/sh
read -r me rest < /proc/self/stat
echo "$me" >> "$1"
shift
exec "$@"
)sh";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

// A child that starts two helpers (one of them with a helper of its own), writes their process
// ids into "$1" once all are running, and logs every SIGTERM that reaches one of them into "$2".
// With "$3" = "exit" it ends by itself once the helpers run.
std::filesystem::path writeTreeScript(const std::filesystem::path& folder) {
    writeRecordScript(folder);
    const auto script = folder / "tree.sh";
    std::ofstream(script) << R"sh(#!/bin/sh
trap 'echo child >> "$2"; exit 0' TERM
: > "$2.ids"
record="$(dirname "$0")/record.sh"
"$record" "$2.ids" sh -c 'trap "echo helper >> \"$1\"; exit 0" TERM; "$0" "$1.ids" sleep 300 & wait' "$record" "$2" &
"$record" "$2.ids" sh -c '"$0" "$1.ids" sleep 300 & wait' "$record" "$2" &
while [ "$(wc -l < "$2.ids")" -lt 4 ]; do sleep 0.01; done
mv "$2.ids" "$1"
[ "$3" = exit ] && exit 0
while true; do sleep 1; done
)sh";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

// The stand-in host, started with these arguments and its standard output read for the child's
// process id; killed with SIGKILL and reaped when it goes.
struct StandInHost {
    pid_t Pid = 0;
    std::int64_t Child = 0;

    explicit StandInHost(std::vector<std::string> arguments) {
        int output[2];
        if (::pipe(output) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        arguments.insert(arguments.begin(), VELMORA_HOST_STAND_IN);
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (posix_spawn(&Pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            Pid = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        const std::string line = Pid > 0 ? test::ReadLine(output[0]) : "";
        ::close(output[0]);
        Child = std::stoll(line.empty() ? "0" : line);
    }
    ~StandInHost() { Kill(); }
    StandInHost(const StandInHost&) = delete;
    StandInHost& operator=(const StandInHost&) = delete;
    void Kill() {
        if (Pid > 0) {
            ::kill(Pid, SIGKILL);
            ::waitpid(Pid, nullptr, 0);
            Pid = 0;
        }
    }
};

struct ProcessTree : ::testing::Test {
    test::ScratchFolder scratch;
    std::filesystem::path script = writeTreeScript(scratch.Path);
    std::filesystem::path ids = scratch.Path / "ids";
    std::filesystem::path signals = scratch.Path / "signals";

    std::vector<std::int64_t> helpers() {
        EXPECT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(ids); }, 10s));
        return numbersIn(ids);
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
        StandInHost host({script.string(), ids.string(), signals.string()});
        ASSERT_GT(host.Child, 0);
        auto tree = helpers();
        ASSERT_EQ(tree.size(), 4u);
        tree.push_back(host.Child);

        host.Kill();
        EXPECT_TRUE(test::WaitUntil([&] { return allGone(tree); }, 1s));
    }
}

// A helper that leaves the child's process group, or its session, or its whole ancestry, still
// belongs to the child: after a stop, after the host's SIGKILL and after the child's own end
// nothing of it is left, in each way of containment. The helper ignores SIGTERM, so only the
// forced end can reach it.
std::filesystem::path writeLeavingScript(const std::filesystem::path& folder) {
    const auto script = folder / "leaving.sh";
    std::ofstream(script) << R"sh(#!/bin/sh
# $1: how the helper leaves, $2: the file its id goes to; the child's own user id in "$2.uid".
id -u > "$2.uid"
record="$(dirname "$0")/record.sh"
case "$1" in
group) "$record" "$2" sh -c "trap '' TERM; exec sleep 300" & ;;
setsid) setsid "$record" "$2" sh -c "trap '' TERM; exec sleep 300" & ;;
daemon) setsid sh -c '"$0" "$1" sh -c "trap \"\" TERM; exec sleep 300" & exit 0' "$record" "$2" & ;;
esac
while true; do sleep 1; done
)sh";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

std::string namespaceOf(const std::string& process, const char* kind) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + process + "/ns/" + kind, error).string();
}

struct Containment {
    const char* name;
    posix::Containment containment;
    const char* option;
};
const Containment containments[] = {
    {"PidNamespace", posix::Containment::PidNamespace, "--containment=pid-namespace"},
    {"UserPidNamespace", posix::Containment::UserPidNamespace, "--containment=user-pid-namespace"},
    {"Subreaper", posix::Containment::Subreaper, "--containment=subreaper"}};
const char* const leavings[] = {"group", "setsid", "daemon"};
// The host stops the child, or the host is killed, or the child ends by itself (on SIGUSR1).
enum class End { Stop, HostKilled, ChildEnds };
void PrintTo(const Containment& containment, std::ostream* out) {
    *out << containment.name;
}
void PrintTo(End end, std::ostream* out) {
    *out << (end == End::Stop ? "stop" : end == End::HostKilled ? "host killed" : "child ends");
}

struct LeavingHelper : ::testing::TestWithParam<std::tuple<Containment, const char*, End>> {
    test::ScratchFolder scratch;
    std::filesystem::path record = writeRecordScript(scratch.Path);
    std::filesystem::path leaving = writeLeavingScript(scratch.Path);
};

TEST_P(LeavingHelper, NothingOfTheTreeIsLeft) {
    const auto& [containment, how, end] = GetParam();
    const auto file = scratch.Path / "helper";
    std::optional<posix::PosixProcesses> processes;
    std::optional<StandInHost> host;
    std::int64_t child = 0;
    if (end != End::HostKilled) {
        processes.emplace(containment.containment);
        child = processes->Start(leaving, {how, file.string()});
    } else {
        host.emplace(std::vector<std::string>{containment.option, leaving.string(), how, file.string()});
        child = host->Child;
    }
    ASSERT_GT(child, 0);
    ASSERT_TRUE(test::WaitUntil(
        [&] { return !numbersIn(file).empty() && !textOf(file.string() + ".uid").empty(); }, 10s));
    const auto helper = numbersIn(file).front();
    // The way asked for is the way taken, but for a bare PID namespace, which only a privileged
    // user gets (others get it inside a user namespace); the child runs as the user who started it.
    const auto process = std::to_string(child);
    EXPECT_EQ(namespaceOf(process, "pid") != namespaceOf("self", "pid"),
              containment.containment != posix::Containment::Subreaper);
    EXPECT_EQ(namespaceOf(process, "user") != namespaceOf("self", "user"),
              containment.containment == posix::Containment::UserPidNamespace ||
                  (containment.containment == posix::Containment::PidNamespace && ::geteuid() != 0));
    EXPECT_EQ(std::stol(textOf(file.string() + ".uid")), static_cast<long>(::getuid()));

    if (end == End::Stop) {
        EXPECT_TRUE(processes->Stop(child));
    } else if (end == End::HostKilled) {
        host->Kill();
    } else {
        ASSERT_EQ(::kill(static_cast<pid_t>(child), SIGUSR1), 0);
    }
    EXPECT_TRUE(test::WaitUntil([&] { return allGone({child, helper}); }, 10s));
    ::kill(static_cast<pid_t>(helper), SIGKILL); // what a failure left
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingHelper,
                         ::testing::Combine(::testing::ValuesIn(containments), ::testing::ValuesIn(leavings),
                                            ::testing::Values(End::Stop, End::HostKilled, End::ChildEnds)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param) + "_" +
                                    (std::get<2>(info.param) == End::Stop         ? "Stop"
                                     : std::get<2>(info.param) == End::HostKilled ? "HostKilled"
                                                                                  : "ChildEnds");
                         });

} // namespace
