// A newly installed child that fails at its launch, on the fake platform: the version before it
// is put back and launched, the failed version is recorded and not installed again, and a child
// that answers lets its predecessor go.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "child/ApplicationFolder.h"
#include "child/Installer.h"
#include "platform/Processes.h"
#include "support/FileText.h"
#include "support/RecordingView.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

// The child's file as this system names executables ("server", or "server.exe" on Windows).
const std::string serverFile = std::string("server") + platform::ExecutableExtension;

class RollbackView : public test::RecordingView {
public:
    using RecordingView::RecordingView;
    using View::appConfig;
    using View::applicationLaunch;
    using View::applicationLoadConfig;
    using View::dataPath;
    using View::processId;
    using View::URL;

    struct RolledBack {
        std::int64_t Failed, Restored;
        std::string Reason;
    };
    std::vector<RolledBack> RollBacks;

protected:
    void UpdateRolledBack(std::int64_t failed, std::int64_t restored, const std::string& reason) override {
        RollBacks.push_back({failed, restored, reason});
    }
};

// The first child's ports and those of a second launch.
constexpr int firstPort = 20001;
constexpr int secondPort = 30001;

struct Rollback : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
    RollbackView view{platform};
    fs::path folder;

    void SetUp() override {
        view.dataPath = scratch.Path / "data" / "com.example.app";
        folder = *view.dataPath / "application";
        view.Project().ExecutableName = "server";
        view.Project().LaunchWaitSeconds = 3;
    }

    static void install(const fs::path& where, int version) {
        fs::create_directories(where);
        std::ofstream(where / serverFile) << "#!/bin/sh\n";
        std::ofstream(where / "application.json") << "{\"version\":" << version << "}";
    }

    // Launches with the first child answering the polls with firstStatus (0: no connection) and a
    // second one answering 200; returns the launch's failure text, if any.
    std::string launch(int firstStatus, bool firstExits) {
        platform.Processes.RandomValues = {firstPort, firstPort + 1, secondPort, secondPort + 1};
        platform.Processes.ProcessIds = {100, 200};
        if (firstExits) {
            platform.Processes.EndedProcesses.insert(100);
        }
        platform.HttpClient.Responder = [firstStatus](const fake::FakeRequest& request) {
            const bool first = request.URL.find(std::to_string(firstPort)) != std::string::npos;
            const int status = first ? firstStatus : 200;
            return status == 0 ? fake::FakeResponse{0, "", true} : fake::FakeResponse{status, "", false};
        };
        view.applicationLoadConfig();
        try {
            view.applicationLaunch();
        } catch (const std::exception& error) {
            return error.what();
        }
        platform.Application.RunPending();
        return "";
    }

    std::set<std::string> dataFolder() const {
        std::set<std::string> found;
        for (const auto& item : fs::directory_iterator(*view.dataPath)) {
            found.insert(item.path().filename().string());
        }
        return found;
    }
};

TEST_F(Rollback, ANewVersionThatFailsAtItsLaunchGivesWayToTheOneBeforeIt) {
    struct Case {
        std::string what;
        int status; // what the new child answers the polls with; 0: nothing
        bool exits;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"exits at once", 0, true, "it exited before it answered"},
        {"never answers", 0, false, "it did not answer within 3 seconds"},
        {"answers 500", 500, false, "it answered only with status 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(*view.dataPath);
        install(folder, 6);
        install(KeptFolder(folder), 5);
        platform.Processes.StartedProcesses.clear();
        platform.Processes.Stopped.clear();
        platform.Processes.EndedProcesses.clear();
        platform.Log_.Clear();
        view.RollBacks.clear();

        EXPECT_EQ(launch(c.status, c.exits), "");

        // The failed child was stopped, the old one runs on ports of its own.
        EXPECT_EQ(platform.Processes.StartedProcesses.size(), 2u);
        EXPECT_EQ(platform.Processes.Stopped, std::vector<std::int64_t>{100});
        EXPECT_EQ(view.processId, 200);
        EXPECT_EQ(view.URL, "http://127.0.0.1:" + std::to_string(secondPort));
        EXPECT_EQ(ApplicationVersion(folder), 5);
        EXPECT_EQ(ConfigurationVersion(*view.appConfig), 5);
        EXPECT_FALSE(fs::exists(KeptFolder(folder)));
        EXPECT_EQ(FailedVersion(folder), 6);
        ASSERT_EQ(view.RollBacks.size(), 1u);
        EXPECT_EQ(view.RollBacks[0].Failed, 6);
        EXPECT_EQ(view.RollBacks[0].Restored, 5);
        EXPECT_EQ(view.RollBacks[0].Reason, c.reason);
        bool logged = false;
        for (const auto& line : platform.Log_.Lines()) {
            logged = logged || (line.find("version 6") != std::string::npos &&
                                line.find(c.reason) != std::string::npos &&
                                line.find("version 5") != std::string::npos);
        }
        EXPECT_TRUE(logged);
        EXPECT_EQ(dataFolder(), (std::set<std::string>{"application", "failed-version.json"}));
    }
}

TEST_F(Rollback, WithoutAKeptVersionTheFailedChildKeepsTheWindow) {
    install(folder, 6);
    EXPECT_EQ(launch(500, false), "");
    EXPECT_EQ(platform.Processes.StartedProcesses.size(), 1u);
    EXPECT_TRUE(platform.Processes.Stopped.empty());
    EXPECT_EQ(view.URL, "http://127.0.0.1:" + std::to_string(firstPort));
    EXPECT_TRUE(view.RollBacks.empty());
    EXPECT_EQ(FailedVersion(folder), 0);
}

TEST_F(Rollback, AChildThatAnswersLetsTheKeptVersionGoAtTheNextStart) {
    install(folder, 6);
    install(KeptFolder(folder), 5);
    EXPECT_EQ(launch(200, false), "");
    EXPECT_EQ(platform.Processes.StartedProcesses.size(), 1u);
    EXPECT_TRUE(view.RollBacks.empty());
    EXPECT_EQ(ApplicationVersion(folder), 6);
    // Nothing can put it back any more; the next start's recovery removes it.
    EXPECT_FALSE(HasKeptFolder(folder, serverFile));
    RecoverInterruptedInstall(folder, serverFile);
    EXPECT_EQ(dataFolder(), std::set<std::string>{"application"});
}

TEST_F(Rollback, TheKeptVersionSurvivesARestartUntilTheNewOneHasAnswered) {
    install(folder, 6);
    install(KeptFolder(folder), 5);
    // A host closed during the launch wait: the next start still has the way back.
    RecoverInterruptedInstall(folder, serverFile);
    EXPECT_TRUE(HasKeptFolder(folder, serverFile));
    // A further update before the new one answered keeps the version that ran, not the one that
    // never answered.
    install(scratch.Path / "incoming", 7);
    SwapInFolder(scratch.Path / "incoming", folder, serverFile);
    EXPECT_EQ(ApplicationVersion(folder), 7);
    EXPECT_EQ(ApplicationVersion(KeptFolder(folder)), 5);
    EXPECT_EQ(dataFolder(), (std::set<std::string>{"application", ".application.outgoing"}));
    // A rollback cut short between its renames is finished by the next start.
    fs::rename(folder, *view.dataPath / ".application.retired");
    RecoverInterruptedInstall(folder, serverFile);
    EXPECT_EQ(ApplicationVersion(folder), 5);
    EXPECT_EQ(dataFolder(), std::set<std::string>{"application"});
}

TEST_F(Rollback, AFailedVersionIsRecordedUpwardsOnly) {
    fs::create_directories(folder);
    EXPECT_EQ(FailedVersion(folder), 0);
    RecordFailedVersion(folder, 6, "it exited before it answered");
    RecordFailedVersion(folder, 4, "older");
    EXPECT_EQ(FailedVersion(folder), 6);
    EXPECT_NE(test::ReadFile(*view.dataPath / "failed-version.json").find("exited"), std::string::npos);
    RecordFailedVersion(folder, 7, "newer");
    EXPECT_EQ(FailedVersion(folder), 7);
}

} // namespace
