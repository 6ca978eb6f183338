// Signed child releases through the real host (velmorabundle-run) with a release server on
// loopback. Releases that the host accepts and that then do not work: the version before them
// comes back and its page shows, they are not tried again, and a later release installs; one
// that answers once and then crashes stays installed, the heartbeat deals with it. And a release
// that appears while the window is open: downloaded then, installed by the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

// Before the X11 headers, whose macros (Success) clash with its names.
#include "support/LoopbackServer.h"

#include "support/DesktopSession.h"
#include "support/FolderServer.h"
#include "support/ScratchFolder.h"
#include "support/SigningKey.h"
#include "support/ZipBuilder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const fs::path binFolder = VELMORA_BIN_DIR;
const fs::path testsFolder = binFolder.parent_path() / "tests";
const std::string bundle = "com.example.badrelease";

std::string readFile(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

std::string configuration(int version) {
    return R"({"version": )" + std::to_string(version) + R"(, "bundleId": ")" + bundle + R"("})";
}

// The stand-in child, run with a fault of its own (empty: none).
std::string childWithFault(const std::string& fault) {
    return "#!/bin/sh\nVELMORA_E2E_CHILD_FAULT='" + fault + "' exec '" +
           (testsFolder / "velmora-e2e-child").string() + "' \"$@\"\n";
}

struct ChildReleases : ::testing::Test {
    test::ScratchFolder scratch;
    fs::path home = scratch.Path / "home";
    fs::path dataFolder = home / ".local/share" / bundle;
    fs::path application = dataFolder / "application";
    fs::path release = scratch.Path / "release";
    fs::path log = scratch.Path / "host.log";
    test::SigningKey publisher;
    test::FolderServer server{release};

    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no display: run under script/xvfb-run";
        }
    }

    int requestsFor(const std::string& path) { return server.RequestsFor(path); }

    void installFirstRelease() {
        fs::remove_all(home);
        fs::create_directories(application);
        std::ofstream(application / "application.json") << configuration(1);
        std::ofstream(application / "child") << childWithFault("");
        fs::permissions(application / "child", fs::perms(0755));
    }

    // Signs and serves the release with this executable, and the manifest that announces it.
    void publish(int version, const std::string& executable) {
        fs::create_directories(release);
        const std::string name = "child-" + std::to_string(version) + ".zip";
        const std::string archive = test::ZipBytes({test::ZipFile("application.json", configuration(version)),
                                                    test::ZipFile("child", executable, 0755)});
        std::ofstream(release / name, std::ios::binary | std::ios::trunc) << archive;
        const ReleaseStatement statement = test::SigningKey::Statement(archive, "child", version);
        std::ofstream(release / (name + ".release"), std::ios::trunc)
            << ReleaseStatementFile(statement, publisher.Sign(ReleaseStatementLines(statement)));
        std::ofstream(release / "manifest.json", std::ios::trunc)
            << R"({"child": {"version": )" << version << R"(, "linux": ")" << server.URL("/" + name)
            << R"("}, "parent": {"version": 0}})";
    }

    std::unique_ptr<test::Program> startHost(const std::vector<std::string>& more = {}) {
        fs::remove(log);
        std::vector<std::string> arguments{"--bundle-id=" + bundle,
                                           "--executable-name=child",
                                           "--events",
                                           "--launch-wait=3",
                                           "--update-url=" + server.URL("/manifest.json"),
                                           "--update-public-key=" + publisher.PublicKey()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return std::make_unique<test::Program>(binFolder / "velmorabundle-run", arguments,
                                               test::PrivateHomeEnvironment(home), log);
    }

    // Runs the host until the child's page shows, and closes it as a person would.
    void runToThePage() {
        auto host = startHost();
        const auto windows = test::WaitForWindows(host->Pid, "^Demo Page$", 60s);
        ASSERT_FALSE(windows.empty()) << readFile(log);
        EXPECT_NE(readFile(log).find(R"("event":"Ready")"), std::string::npos) << readFile(log);
        test::RequestClose(windows.front());
        EXPECT_EQ(host->WaitExit(15s), 0) << readFile(log);
    }

    bool rolledBack() { return readFile(log).find(R"("event":"UpdateRolledBack")") != std::string::npos; }
};

TEST_F(ChildReleases, TheVersionBeforeABadReleaseRunsAndTheBadOneIsNotTriedAgain) {
    struct Case {
        std::string what;
        std::string executable;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"exits at once", "#!/bin/sh\nexit 3\n", "it exited before it answered"},
        {"never answers", "#!/bin/sh\nexec sleep 600\n", "it did not answer within 3 seconds"},
        {"answers 500 to every poll", childWithFault("status500"), "it answered only with status 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        installFirstRelease();
        server.Forget();
        publish(2, c.executable);

        // The bad release installs, fails, and the first one comes back with its page.
        runToThePage();
        EXPECT_TRUE(rolledBack()) << readFile(log);
        EXPECT_NE(readFile(log).find(c.reason), std::string::npos) << readFile(log);
        EXPECT_EQ(readFile(application / "application.json"), configuration(1));
        EXPECT_NE(readFile(dataFolder / "failed-version.json").find("\"version\":2"), std::string::npos);
        EXPECT_EQ(requestsFor("/child-2.zip"), 1);

        // The next start leaves it alone.
        runToThePage();
        EXPECT_FALSE(rolledBack());
        EXPECT_EQ(requestsFor("/child-2.zip"), 1);
        EXPECT_EQ(readFile(application / "application.json"), configuration(1));

        // A newer, working release installs; the one it replaced goes at the start after.
        publish(3, childWithFault(""));
        runToThePage();
        EXPECT_FALSE(rolledBack());
        EXPECT_EQ(readFile(application / "application.json"), configuration(3));
        runToThePage();
        for (const auto& item : fs::directory_iterator(dataFolder)) {
            const std::string name = item.path().filename().string();
            EXPECT_TRUE(name == "application" || name == "viewer" || name == "failed-version.json" ||
                        name == "host.lock" || name.rfind("data.db", 0) == 0)
                << "left over: " << name;
        }
    }
}

TEST_F(ChildReleases, AReleaseThatCrashesAfterItsFirstAnswerStaysInstalled) {
    installFirstRelease();
    publish(2, childWithFault("crash-after-answer"));
    auto host = startHost();
    // The heartbeat finds it gone, and the runner quits as it does for any lost application.
    EXPECT_EQ(host->WaitExit(60s), 0) << readFile(log);
    EXPECT_NE(readFile(log).find(R"("event":"HeartbeatFailed")"), std::string::npos) << readFile(log);
    EXPECT_FALSE(rolledBack());
    EXPECT_EQ(readFile(application / "application.json"), configuration(2));
    EXPECT_FALSE(fs::exists(dataFolder / "failed-version.json"));
}

TEST_F(ChildReleases, ANewerReleaseFoundWhileTheWindowIsOpenIsInstalledByTheNextStartWithoutADownload) {
    installFirstRelease();
    publish(1, childWithFault(""));
    // A check every 1.8 seconds.
    auto host = startHost({"--update-check-hours=0.0005"});
    const auto windows = test::WaitForWindows(host->Pid, "^Demo Page$", 60s);
    ASSERT_FALSE(windows.empty()) << readFile(log);
    publish(2, childWithFault(""));
    ASSERT_TRUE(test::WaitFor(
        [&] { return readFile(log).find(R"("event":"UpdateReady","version":2)") != std::string::npos; }, 60s))
        << readFile(log);
    test::RequestClose(windows.front());
    EXPECT_EQ(host->WaitExit(15s), 0) << readFile(log);
    const std::string events = readFile(log);
    EXPECT_NE(events.find(R"("event":"UpdateProgress")"), std::string::npos) << events;
    // The page stayed as it was: no loading state after it showed.
    const auto ready = events.find(R"("event":"Ready")");
    ASSERT_NE(ready, std::string::npos);
    EXPECT_EQ(events.find(R"("event":"LoadStatusChanged")", ready), std::string::npos) << events;
    EXPECT_EQ(readFile(application / "application.json"), configuration(1));
    EXPECT_EQ(requestsFor("/child-2.zip"), 1);

    runToThePage();
    EXPECT_EQ(readFile(application / "application.json"), configuration(2));
    EXPECT_EQ(requestsFor("/child-2.zip"), 1);
}

} // namespace
