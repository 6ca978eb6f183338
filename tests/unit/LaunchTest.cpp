#include <gtest/gtest.h>

#include <fstream>

#include "platform/fake/FakePlatform.h"
#include "support/ScratchFolder.h"
#include "view/View.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

// The child's file as this system names executables ("server", or "server.exe" on Windows).
const std::string serverFile = std::string("server") + platform::ExecutableExtension;

class LaunchView : public View {
public:
    using View::applicationKill;
    using View::applicationLaunch;
    using View::binaryFile;
    using View::dataPath;
    using View::onHeartbeat;
    using View::port;
    using View::portSecure;
    using View::processId;
    using View::URL;
    using View::UserAgent;
    using View::View;
    void Attach(platform::HtmlViewer& viewer) { viewer.SetEvents(this); }
    void Detach(platform::HtmlViewer& viewer) { viewer.SetEvents(nullptr); }
};

struct Launch : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
    LaunchView view{platform};

    void SetUp() override {
        view.dataPath = scratch.Path / "data" / "com.example.app";
        std::filesystem::create_directories(*view.dataPath / "application");
        std::ofstream(*view.dataPath / "application" / serverFile) << "#!/bin/sh\n";
        view.Project().ExecutableName = "server";
    }

    // Answers the polls with these statuses in turn (0: no connection), the last one from then on.
    void answer(std::vector<int> statuses) {
        auto next = std::make_shared<std::size_t>(0);
        platform.HttpClient.Responder = [statuses, next](const fake::FakeRequest&) {
            const int status = statuses[std::min(*next, statuses.size() - 1)];
            ++*next;
            return status == 0 ? fake::FakeResponse{0, "", true} : fake::FakeResponse{status, "", false};
        };
    }

    std::string launchFailure() {
        try {
            view.applicationLaunch();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }
};

// The child makes its certificate at its start; the host keeps to the key it showed first.
TEST_F(Launch, TheKeyOfTheSecureChildsFirstAnswerIsPinnedForLaterRequests) {
    for (const bool secure : {true, false}) {
        SCOPED_TRACE(secure);
        platform.HttpClient.Clear();
        view.Project().Secure = secure;
        platform.HttpClient.Responder = [](const fake::FakeRequest&) {
            return fake::FakeResponse{200, "", false, "sha256//childkey"};
        };
        view.applicationLaunch();
        view.onHeartbeat();
        const auto requests = platform.HttpClient.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].PinnedPublicKey, "") << "the poll cannot know the key yet";
        EXPECT_FALSE(requests[0].CertificateValidation);
        EXPECT_EQ(requests[1].Method, "HEAD");
        EXPECT_EQ(requests[1].PinnedPublicKey, secure ? "sha256//childkey" : "");
        view.applicationKill();
    }
}

TEST_F(Launch, StartsTheChildOnDrawnPortsAndPollsItsUrl) {
    struct Case {
        bool secure;
        std::vector<std::string> arguments;
        std::string url;
    };
    for (const Case& c : {Case{false, {"--port=48213"}, "http://127.0.0.1:48213"},
                          Case{true, {"--port=48213", "--secureport=5120"}, "https://127.0.0.1:5120"}}) {
        SCOPED_TRACE(c.secure);
        platform.Processes.StartedProcesses.clear();
        platform.HttpClient.Clear();
        view.Project().Secure = c.secure;
        platform.Processes.RandomValues = {48213, 5120};
        view.applicationLaunch();

        ASSERT_EQ(platform.Processes.StartedProcesses.size(), 1u);
        EXPECT_EQ(platform.Processes.StartedProcesses[0].Executable,
                  *view.dataPath / "application" / serverFile);
        EXPECT_EQ(platform.Processes.StartedProcesses[0].Arguments, c.arguments);
        EXPECT_EQ(*view.binaryFile, *view.dataPath / "application" / serverFile);
        EXPECT_EQ(view.port, 48213);
        EXPECT_EQ(view.portSecure, 5120); // drawn also when not passed
        EXPECT_EQ(view.processId, 4242);
        EXPECT_EQ(view.URL, c.url);
        const auto requests = platform.HttpClient.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Method, "HEAD");
        EXPECT_EQ(requests[0].URL, c.url);
        EXPECT_EQ(requests[0].TimeoutSeconds, 1);
        EXPECT_FALSE(requests[0].CertificateValidation);
        EXPECT_EQ(requests[0].Headers.at("User-Agent"), view.UserAgent);
    }
    // A child that answers at once is taken after one pause.
    EXPECT_EQ(platform.Clock.Sleeps(), (std::vector<std::chrono::milliseconds>{250ms, 250ms}));
    EXPECT_TRUE(platform.Processes.Stopped.empty());
}

TEST_F(Launch, BusyPortsAreDrawnAgainInTheWholeRange) {
    platform.Processes.BusyPorts = {2000, 3000};
    platform.Processes.RandomValues = {2000, 3000, 1024, 2000, 65000};
    view.applicationLaunch();
    EXPECT_EQ(view.port, 1024);
    EXPECT_EQ(view.portSecure, 65000);
}

TEST_F(Launch, MissingExecutableFailsBeforeAnyPortIsDrawn) {
    std::filesystem::create_directories(*view.dataPath / "application" / "folder");
    for (const std::string name : {"", "absent", "folder"}) {
        SCOPED_TRACE(name);
        view.Project().ExecutableName = name;
        platform.Processes.RandomValues = {5000};
        EXPECT_EQ(launchFailure(), "Failed to locate child application.");
        EXPECT_EQ(platform.Processes.RandomValues.size(), 1u);
        EXPECT_EQ(view.port, 0);
        EXPECT_EQ(view.URL, "");
        EXPECT_TRUE(platform.Processes.StartedProcesses.empty());
    }
}

TEST_F(Launch, ChildUnderDebuggerIsExpectedOnFixedPorts) {
    view.Project().ChildIsDebugging = true;
    view.Project().ExecutableName = "absent"; // nothing is looked up or started
    view.applicationLaunch();
    EXPECT_EQ(view.port, 8080);
    EXPECT_EQ(view.portSecure, 0);
    EXPECT_EQ(view.URL, "http://127.0.0.1:8080");

    view.Project().Secure = true;
    view.applicationLaunch();
    EXPECT_EQ(view.portSecure, 8081);
    EXPECT_EQ(view.URL, "https://127.0.0.1:8081");
    EXPECT_TRUE(platform.Processes.StartedProcesses.empty());
    EXPECT_FALSE(view.binaryFile);
}

// Each child the host starts is given a secret of its own in its environment, never on its
// command line, and every post of the host carries it; a child under a debugger was not started
// by the host and gets none.
TEST_F(Launch, EveryPostCarriesTheSecretOfTheChildsLaunch) {
    const std::string variable = "VELMORA_BUNDLE_SECRET=";
    std::vector<std::string> secrets;
    for (const bool debugging : {false, false, true}) {
        SCOPED_TRACE(debugging);
        platform.Processes.StartedProcesses.clear();
        view.Project().ChildIsDebugging = debugging;
        view.applicationLaunch();
        std::string secret;
        if (!debugging) {
            ASSERT_EQ(platform.Processes.StartedProcesses.size(), 1u);
            const auto& started = platform.Processes.StartedProcesses[0];
            ASSERT_EQ(started.Environment.size(), 1u);
            ASSERT_EQ(started.Environment[0].rfind(variable, 0), 0u);
            secret = started.Environment[0].substr(variable.size());
            EXPECT_EQ(secret.size(), 64u);
            EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
            for (const std::string& argument : started.Arguments) {
                EXPECT_EQ(argument.find(secret), std::string::npos);
            }
            secrets.push_back(secret);
        }

        // The session's announcement and a message.
        platform.HttpClient.Clear();
        fake::FakeHtmlViewer viewer{{}};
        view.Attach(viewer);
        viewer.Navigate(view.URL + "/");
        // Announced once in the view's life: the first launch's posts include the announcement.
        viewer.Request("internal_sessionId", {"s"});
        view.SendMessage("internal_settingRead", {{"name", "a"}, {"value", ""}});
        view.Detach(viewer);
        std::size_t posts = 0;
        for (const auto& request : platform.HttpClient.Requests()) {
            if (request.Method != "POST") {
                continue;
            }
            ++posts;
            const auto header = request.Headers.find("Bundle-Secret");
            if (debugging) {
                EXPECT_EQ(header, request.Headers.end()) << request.URL;
            } else {
                ASSERT_NE(header, request.Headers.end()) << request.URL;
                EXPECT_EQ(header->second, secret);
            }
        }
        EXPECT_EQ(posts, secrets.size() == 1 && !debugging ? 2u : 1u);
    }
    ASSERT_EQ(secrets.size(), 2u);
    EXPECT_NE(secrets[0], secrets[1]);
}

TEST_F(Launch, OnlyStatus200CountsAsAnAnswer) {
    // Statuses until the 200: each failed poll is followed by a pause and another poll.
    answer({0, 404, 500, 200});
    view.applicationLaunch();
    EXPECT_EQ(platform.HttpClient.Requests().size(), 4u);
    EXPECT_EQ(platform.Clock.Sleeps().size(), 4u);
    EXPECT_TRUE(platform.Processes.Stopped.empty());
}

TEST_F(Launch, AChildNotListeningYetCostsNoFailedPoll) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure);
        platform.HttpClient.Clear();
        const auto slept = platform.Clock.Sleeps().size();
        platform.Processes.AcceptChecks.clear();
        view.Project().Secure = secure;
        platform.Processes.RandomValues = {48213, 5120};
        platform.Processes.RefusedChecks = 3;
        view.applicationLaunch();
        EXPECT_EQ(platform.HttpClient.Requests().size(), 1u);
        const auto sleeps = platform.Clock.Sleeps();
        EXPECT_EQ(std::vector(sleeps.begin() + static_cast<std::ptrdiff_t>(slept), sleeps.end()),
                  (std::vector<std::chrono::milliseconds>{10ms, 10ms, 10ms, 250ms}));
        EXPECT_EQ(platform.Processes.AcceptChecks, std::vector<int>(4, secure ? 5120 : 48213));
    }
    // A port that never takes a connection ends in the same deadline, and the loader goes on.
    platform.Processes.RefusedChecks = 1'000'000;
    answer({0});
    platform.Clock.SetSeconds(1'700'000'000.6);
    EXPECT_EQ(launchFailure(), "");
    const double ended = std::chrono::duration<double>(platform.Clock.Now().time_since_epoch()).count();
    EXPECT_GT(ended - 1'700'000'000, 30.0);
    EXPECT_LE(ended - 1'700'000'000, 30.25);
}

TEST_F(Launch, TheWaitForASilentChildEndsAtTheTruncatedDeadlineAndTheChildStays) {
    struct Case {
        int status;
        bool debugging;
    };
    for (const Case& c : {Case{0, false}, Case{404, false}, Case{500, false}, Case{0, true}}) {
        SCOPED_TRACE(testing::Message() << c.status << " debugging " << c.debugging);
        platform.Processes.Stopped.clear();
        view.Project().ChildIsDebugging = c.debugging;
        answer({c.status});
        // The wait begins 0.6 s into a second; the deadline counts from that whole second.
        platform.Clock.SetSeconds(1'700'000'000.6);
        // No failure: the loader goes on, and the viewer shows the error page with "Try again".
        EXPECT_EQ(launchFailure(), "");
        const double ended = std::chrono::duration<double>(platform.Clock.Now().time_since_epoch()).count();
        EXPECT_GT(ended - 1'700'000'000, 30.0);
        EXPECT_LE(ended - 1'700'000'000, 30.25);
        EXPECT_EQ(view.URL,
                  c.debugging ? "http://127.0.0.1:8080" : "http://127.0.0.1:" + std::to_string(view.port));
        // Stopped only when the window closes, so that a late answer still reaches the page.
        EXPECT_TRUE(platform.Processes.Stopped.empty());
    }
}

TEST_F(Launch, AnswerOnThePollThatCrossesTheDeadlineCompletesAtOnce) {
    platform.Clock.SetSeconds(1'700'000'000);
    platform.HttpClient.Responder = [this](const fake::FakeRequest&) {
        platform.Clock.Advance(1000ms); // every poll takes its whole time-out
        const bool late = platform.Clock.Now() > std::chrono::system_clock::time_point(1'700'000'030s);
        return late ? fake::FakeResponse{200, "", false} : fake::FakeResponse{0, "", true};
    };
    view.applicationLaunch();
    EXPECT_TRUE(platform.Processes.Stopped.empty());
    // No pause after that answer.
    EXPECT_EQ(platform.Clock.Now(), std::chrono::system_clock::time_point(1'700'000'031s));
}

TEST_F(Launch, FailedStartLeavesProcessIdZeroAndNothingToStop) {
    platform.Processes.NextProcessId = 0;
    answer({0});
    EXPECT_EQ(launchFailure(), "");
    EXPECT_EQ(view.processId, 0);
    EXPECT_TRUE(platform.Processes.Stopped.empty());
}

TEST_F(Launch, KillStopsOnlyAStartedChildAndKeepsItsId) {
    struct Case {
        bool debugging;
        std::int64_t processId;
        std::vector<std::int64_t> stopped;
    };
    for (const Case& c : {Case{false, 4242, {4242}}, Case{true, 4242, {}}, Case{false, 0, {}}}) {
        SCOPED_TRACE(testing::Message() << c.debugging << " " << c.processId);
        platform.Processes.Stopped.clear();
        view.Project().ChildIsDebugging = c.debugging;
        view.processId = c.processId;
        view.applicationKill();
        EXPECT_EQ(platform.Processes.Stopped, c.stopped);
        EXPECT_EQ(view.processId, c.processId);
    }
}

} // namespace
