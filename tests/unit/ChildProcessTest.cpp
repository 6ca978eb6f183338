// The child process component on the fake platform, without a view.
#include <gtest/gtest.h>

#include "child/ChildProcess.h"
#include "platform/fake/FakePlatform.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

// Members are initialised in the order they stand: the platform needs the scratch path, and the
// child is built from parts of the platform. The child works on those same fakes, so what a test
// sets on them after construction still takes effect.
struct ChildProcessTest : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
    ChildProcess child{platform.Processes, platform.HttpClient, platform.Clock};
};

TEST_F(ChildProcessTest, DrawsPastBusyPortsAndSplitsTheArgumentText) {
    // The first two draws, 2000 and 3000, are both busy, so the third, 4000, is the first that can
    // be handed out.
    platform.Processes.BusyPorts = {2000, 3000};
    platform.Processes.RandomValues = {2000, 3000, 4000};
    EXPECT_EQ(child.GeneratePortNumber(), 4000);
    EXPECT_EQ(child.Start("/app/server", "--port=4000 --secureport=5000"), 4242);
    ASSERT_EQ(platform.Processes.StartedProcesses.size(), 1u);
    EXPECT_EQ(platform.Processes.StartedProcesses[0].Arguments,
              (std::vector<std::string>{"--port=4000", "--secureport=5000"}));
}

TEST_F(ChildProcessTest, WaitsForTheFirst200AndKeepsTheKeyOnlyOverHttps) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure);
        int polls = 0;
        platform.HttpClient.Responder = [&polls](const fake::FakeRequest&) {
            ++polls;
            // Three polls, three outcomes: a request that fails outright, then a 503, then a 200.
            // Only the last ends the wait, so an answer with another status does not count as a
            // started child.
            if (polls == 1) {
                return fake::FakeResponse{0, "", true};
            }
            return fake::FakeResponse{polls == 2 ? 503 : 200, "", false, "sha256//key"};
        };
        int yields = 0;
        const auto answer =
            child.WaitForAnswer("https://127.0.0.1:5000", 5000, "agent", secure, [&] { ++yields; });
        EXPECT_TRUE(answer.Answered);
        // The fake reports a key on the plain round too, so an empty pin there shows that the wait
        // itself leaves it out.
        EXPECT_EQ(answer.PublicKeyPin, secure ? "sha256//key" : "");
        EXPECT_EQ(polls, 3);
        // Before every pause and before every further poll.
        EXPECT_EQ(yields, 5);
    }
}

TEST_F(ChildProcessTest, AYieldThatRaisesEndsTheWaitAtOnce) {
    platform.HttpClient.Responder = [](const fake::FakeRequest&) { return fake::FakeResponse{0, "", true}; };
    struct Cancelled {};
    // The exception must pass through WaitForAnswer unchanged. As no sleep is recorded, the
    // callback has to run before the first pause.
    EXPECT_THROW(
        child.WaitForAnswer("http://127.0.0.1:4000", 4000, "agent", false, [] { throw Cancelled{}; }),
        Cancelled);
    EXPECT_TRUE(platform.Clock.Sleeps().empty()) << "it paused before it stopped";
}

TEST_F(ChildProcessTest, StopsEachProcessOnceUntilTheNextStart) {
    // Zero stands for no process and is ignored, and so is the second stop of 4242.
    child.Stop(0);
    child.Stop(4242);
    child.Stop(4242);
    EXPECT_EQ(platform.Processes.Stopped, std::vector<std::int64_t>{4242});
    // The fake gives every start in these tests the id 4242. Systems reuse process ids as well, so
    // a start must clear the memory of what was stopped, or the new process could not be stopped.
    child.Start("/app/server", "--port=1");
    child.Stop(4242);
    EXPECT_EQ(platform.Processes.Stopped, (std::vector<std::int64_t>{4242, 4242}));
}

} // namespace
