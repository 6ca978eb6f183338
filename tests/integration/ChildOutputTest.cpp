// The child's standard output and error reach the host's log line by line through real pipes.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/PosixProcesses.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

using Line = std::pair<std::string, bool>; // the text, and whether it came from standard error

class CollectedOutput {
public:
    void Add(const std::string& line, bool standardError) {
        std::lock_guard lock(mutex);
        lines.emplace_back(line, standardError);
        arrived.notify_all();
    }
    std::vector<Line> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        arrived.wait_for(lock, 20s, [&] { return lines.size() >= count; });
        return lines;
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Line> lines;
};

struct OutputCase {
    const char* name;
    std::string script;
    std::vector<Line> expected;
};

class ChildOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(ChildOutput, ArrivesAsLinesOfItsStream) {
    const OutputCase& which = GetParam();
    CollectedOutput output;
    posix::PosixProcesses processes;
    processes.SetOutputLog(
        [&](const std::string& line, bool standardError) { output.Add(line, standardError); });
    const auto pid = processes.Start("/bin/sh", {"-c", which.script});
    ASSERT_NE(pid, 0);
    // Lines of the two streams may interleave either way: compare each stream on its own.
    auto lines = output.WaitFor(which.expected.size());
    auto ofStream = [](const std::vector<Line>& all, bool standardError) {
        std::vector<std::string> texts;
        for (const auto& [text, error] : all) {
            if (error == standardError) {
                texts.push_back(text);
            }
        }
        return texts;
    };
    EXPECT_EQ(ofStream(lines, false), ofStream(which.expected, false));
    EXPECT_EQ(ofStream(lines, true), ofStream(which.expected, true));
    processes.Stop(pid);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ChildOutput,
    ::testing::Values(
        OutputCase{"BothStreams",
                   "echo one; echo two >&2; echo three",
                   {{"one", false}, {"two", true}, {"three", false}}},
        OutputCase{"UnfinishedLastLine", "printf 'first\\nno end'", {{"first", false}, {"no end", false}}},
        OutputCase{
            "CarriageReturnsAndEmptyLines", "printf 'a\\r\\n\\n\\nb\\n' >&2", {{"a", true}, {"b", true}}},
        OutputCase{"LongLineInPieces",
                   "head -c 5000 /dev/zero | tr '\\0' x; echo",
                   {{std::string(4096, 'x'), false}, {std::string(904, 'x'), false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A child's own child may keep the pipes open after the host is done: the host still ends.
TEST(ChildOutputEnd, TheHostEndsWhileAGrandchildHoldsThePipes) {
    CollectedOutput output;
    std::int64_t pid = 0;
    {
        posix::PosixProcesses processes;
        processes.SetOutputLog(
            [&](const std::string& line, bool standardError) { output.Add(line, standardError); });
        pid = processes.Start("/bin/sh", {"-c", "sleep 60 & echo started"});
        ASSERT_NE(pid, 0);
        ASSERT_EQ(output.WaitFor(1).size(), 1u);
    }
    // The grandchild is in the child's process group.
    kill(-static_cast<pid_t>(pid), SIGKILL);
}

} // namespace
