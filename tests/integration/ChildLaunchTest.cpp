// Launching and stopping real child processes: the demo child on drawn ports, plain and HTTPS;
// children with children of their own; a host that is killed; the heartbeat against the child.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <openssl/x509.h>

#include <atomic>

#include "childapp/SelfSignedCertificate.h"
#include "platform/PublicKeyPin.h"
#include "support/DemoChild.h"
#include "support/FileText.h"
#include "support/LoopbackServer.h"
#include "support/ScratchFolder.h"
#include "view/View.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

class ChildView : public View {
public:
    using View::applicationKill;
    using View::applicationLaunch;
    using View::applicationPublicKeyPin;
    using View::applicationTakesBytes;
    using View::dataPath;
    using View::heartbeatFailure;
    using View::onHeartbeat;
    using View::port;
    using View::portSecure;
    using View::processId;
    using View::sessionId;
    using View::URL;
    using View::View;

    std::vector<std::int64_t> Failures;
    bool Keep = true;
    bool HeartbeatFailedImplemented() const override { return true; }
    bool HeartbeatFailed(std::int64_t seconds) override {
        Failures.push_back(seconds);
        return Keep;
    }
};

std::vector<std::string> commandLine(std::int64_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(file, argument, '\0')) {
        arguments.push_back(argument);
    }
    return arguments;
}

struct ChildLaunch : ::testing::Test {
    test::ScratchFolder scratch;
    test::ProcessPlatform platform{scratch.Path / "platform"};
    ChildView view{platform};

    void SetUp() override {
        view.dataPath = scratch.Path / "data" / test::DemoBundleId;
        std::filesystem::create_directories(*view.dataPath);
        std::filesystem::copy(test::DemoChildFolder(), *view.dataPath / "application",
                              std::filesystem::copy_options::recursive);
        view.Project().ExecutableName = "velmorabundleweb";
    }
    void TearDown() override { view.applicationKill(); }
};

TEST_F(ChildLaunch, TheDemoChildAnswersOnItsPortsAndEndsWhenKilled) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "HTTPS" : "HTTP");
        view.Project().Secure = secure;
        const auto started = std::chrono::steady_clock::now();
        view.applicationLaunch();
        // A child that is up within a poll or two is seen well before the deadline.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
        const std::int64_t pid = view.processId;
        ASSERT_GT(pid, 0);

        std::vector<std::string> expected = {(*view.dataPath / "application" / "velmorabundleweb").string(),
                                             "--port=" + std::to_string(view.port)};
        if (secure) {
            expected.push_back("--secureport=" + std::to_string(view.portSecure));
            EXPECT_EQ(view.URL, "https://127.0.0.1:" + std::to_string(view.portSecure));
        } else {
            EXPECT_EQ(view.URL, "http://127.0.0.1:" + std::to_string(view.port));
        }
        EXPECT_EQ(commandLine(pid), expected);
        EXPECT_TRUE(test::AnswersHead(static_cast<int>(view.port)));
        // Its first answer said that it takes a file's content as bytes.
        EXPECT_TRUE(view.applicationTakesBytes);

        const auto stopping = std::chrono::steady_clock::now();
        view.applicationKill();
        EXPECT_TRUE(test::ProcessGone(pid));
        // It ends on the polite signal, long before the forced one would be sent.
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, 1500ms);
        view.processId = 0;
    }
}

TEST_F(ChildLaunch, TheHeartbeatSeesTheRealChildAndItsLoss) {
    view.applicationLaunch();
    view.onHeartbeat();
    EXPECT_TRUE(view.Failures.empty());
    EXPECT_EQ(view.heartbeatFailure, 0);

    view.applicationKill();
    view.onHeartbeat();
    ASSERT_EQ(view.Failures, std::vector<std::int64_t>{0});
    EXPECT_FALSE(platform.fakes.Application.QuitStatus);

    view.Keep = false;
    view.onHeartbeat();
    EXPECT_EQ(platform.fakes.Application.QuitStatus, 0);
}

// Over HTTPS the host speaks only to the server that showed its key at the child's first answer,
// checks left on: the heartbeat passes against that child and fails once a child started anew on
// the same ports shows a key of its own; a message reaches no server with another key either.
TEST_F(ChildLaunch, TheSecureChildIsKnownByTheKeyOfItsFirstAnswer) {
    view.Project().Secure = true;
    view.applicationLaunch();
    ASSERT_FALSE(view.applicationPublicKeyPin.empty());
    view.onHeartbeat();
    EXPECT_TRUE(view.Failures.empty());

    const std::int64_t first = view.processId;
    view.applicationKill();
    ASSERT_TRUE(test::ProcessGone(first));
    view.processId = platform.processes.Start(
        *view.dataPath / "application" / "velmorabundleweb",
        {"--port=" + std::to_string(view.port), "--secureport=" + std::to_string(view.portSecure)});
    ASSERT_GT(view.processId, 0);
    ASSERT_TRUE(test::WaitUntil([&] { return test::AnswersHead(static_cast<int>(view.port)); }, 5s));
    view.onHeartbeat();
    EXPECT_EQ(view.Failures.size(), 1u);

    const auto certificate = childapp::MakeSelfSignedCertificate();
    test::LoopbackServer other(certificate.Certificate.get(), certificate.PrivateKey.get());
    std::atomic<int> posts{0};
    other.Server.Post(R"(/velmorabundle/.*)", [&posts](const httplib::Request&, httplib::Response& response) {
        ++posts;
        response.set_content("ok", "text/plain");
    });
    other.Start();
    view.URL = other.URL("", "https");
    view.sessionId = "session";
    view.SendMessage("internal_settingRead", {{"name", "theme"}});
    EXPECT_EQ(posts, 0);
    // With that server's key the same message goes through.
    unsigned char* der = nullptr;
    const int length = i2d_X509(certificate.Certificate.get(), &der);
    ASSERT_GT(length, 0);
    view.applicationPublicKeyPin =
        platform::PublicKeyPinOfDer(std::string_view(reinterpret_cast<char*>(der), length));
    OPENSSL_free(der);
    view.SendMessage("internal_settingRead", {{"name", "theme"}});
    EXPECT_EQ(posts, 1);
}

TEST(ChildProcesses, StoppingEndsTheChildsGroupAndNothingElse) {
    test::ScratchFolder scratch;
    posix::PosixProcesses processes;
    // One child that ends on SIGTERM, one that ignores it (and so does its own child).
    const struct {
        const char* name;
        const char* trap;
        std::chrono::milliseconds atLeast;
    } cases[] = {{"polite", "", 0ms}, {"stubborn", "trap '' TERM\n", 1900ms}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        const auto script = scratch.Path / item.name;
        const auto pidFile = scratch.Path / (std::string(item.name) + ".pid");
        // The grandchild writes its own id as the host sees it ("$!" counts in the child's PID
        // namespace; /proc is the host's).
        std::ofstream(script) << "#!/bin/sh\n"
                              << item.trap
                              << "sh -c 'read -r me rest < /proc/self/stat; echo $me > \"$0.tmp\"; "
                                 "mv \"$0.tmp\" \"$0\"; exec sleep 300' \"$1\" &\nwait\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);

        // A process of the same name outside the child's group must survive.
        const auto bystander = processes.Start("/bin/sleep", {"300"});
        const auto child = processes.Start(script, {pidFile.string()});
        ASSERT_GT(child, 0);
        ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(pidFile); }, 5s));
        std::int64_t grandchild = 0;
        std::ifstream(pidFile) >> grandchild;
        ASSERT_GT(grandchild, 0);

        const auto stopping = std::chrono::steady_clock::now();
        EXPECT_TRUE(processes.Stop(child));
        const auto took = std::chrono::steady_clock::now() - stopping;
        EXPECT_GE(took, item.atLeast);
        EXPECT_LT(took, 4s);
        EXPECT_TRUE(test::ProcessGone(child));
        EXPECT_TRUE(test::WaitUntil([&] { return test::ProcessGone(grandchild); }, 2s));
        EXPECT_FALSE(test::ProcessGone(bystander));
        // Stopping again, or stopping what this object never started, does nothing.
        EXPECT_FALSE(processes.Stop(child));
        EXPECT_FALSE(processes.Stop(static_cast<std::int64_t>(::getpid())));
        processes.Stop(bystander);
    }
}

TEST(ChildProcesses, AFailedStartGivesNoProcess) {
    posix::PosixProcesses processes;
    EXPECT_EQ(processes.Start("/nonexistent/velmorabundleweb", {"--port=1"}), 0);
    EXPECT_EQ(processes.Start("/etc/hostname", {}), 0); // not executable
}

TEST(ChildProcesses, TheChildEndsWhenTheHostIsKilled) {
    posix::PosixProcesses processes;
    const int port = test::FreePort(processes);
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    const std::string standIn = VELMORA_HOST_STAND_IN;
    const std::string child = (test::DemoChildFolder() / "velmorabundleweb").string();
    const std::string portArgument = "--port=" + std::to_string(port);
    std::vector<char*> argv = {const_cast<char*>(standIn.c_str()), const_cast<char*>(child.c_str()),
                               const_cast<char*>(portArgument.c_str()), nullptr};
    pid_t host = 0;
    ASSERT_EQ(posix_spawn(&host, standIn.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);

    const std::string line = test::ReadLine(output[0]);
    ::close(output[0]);
    const std::int64_t childId = std::stoll(line.empty() ? "0" : line);
    ASSERT_GT(childId, 0);
    ASSERT_TRUE(test::WaitUntil([&] { return test::AnswersHead(port); }, 5s));

    ::kill(host, SIGKILL);
    ::waitpid(host, nullptr, 0);
    EXPECT_TRUE(test::WaitUntil([&] { return test::ProcessGone(childId); }, 2s));
    EXPECT_FALSE(test::AnswersHead(port));
}

} // namespace
