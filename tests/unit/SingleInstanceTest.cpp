// One instance per bundle identifier on the fake platform: a second start ends before it touches
// the data folder, the network or a child; the first brings its window back when asked.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "child/BuildTarget.h"
#include "support/RecordingView.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

// The child's file as this system names executables.
const std::string childFile = std::string("demo-child") + platform::ExecutableExtension;

struct SingleInstance : test::ViewFixture {
    test::RecordingView view{platform};
    fs::path dataFolder = scratch.Path / "data" / "com.example.single";

    void SetUp() override {
        const fs::path shipped =
            platform.Application.Resources / "compiled" / std::string(build::PlatformName);
        fs::create_directories(shipped);
        std::ofstream(shipped / "application.json") << "{\"version\":1}";
        std::ofstream(shipped / childFile) << "shipped";
        view.Project().BundleID = "com.example.single";
        view.Project().ExecutableName = "demo-child";
        view.Project().UpdateURL = "https://updates.example.com/bundle/version.json";
        platform.HttpClient.Responder = [](const fake::FakeRequest&) { return fake::FakeResponse{200, ""}; };
    }
};

TEST_F(SingleInstance, ASecondStartQuitsWithZeroBeforeTouchingAnything) {
    platform.Application.RunningInstances = {"com.example.single"};
    view.Open();
    platform.Application.RunPending();
    EXPECT_EQ(platform.Application.ClaimedIdentifiers, std::vector<std::string>{"com.example.single"});
    EXPECT_EQ(platform.Application.QuitStatus, 0);
    EXPECT_FALSE(fs::exists(dataFolder)) << "the data folder (and its database) was made";
    EXPECT_TRUE(platform.Processes.StartedProcesses.empty());
    EXPECT_TRUE(platform.HttpClient.Requests().empty());
    EXPECT_EQ(view.LoadingState(), View::LoadStates::Initializing);
    EXPECT_TRUE(failures.empty());
}

// Where the claim is not enforced (no session bus, an identifier that is no application id, two
// sessions), the data folder's lock still keeps a second host off the first one's child.
TEST_F(SingleInstance, ASecondHostEndsAtTheDataFoldersLockTouchingNothing) {
    fs::create_directories(dataFolder / "application");
    std::ofstream(dataFolder / "application" / "application.json") << "{\"version\":1}";
    std::ofstream(dataFolder / DataFolderLockName) << "";
    platform.FileLocks.HoldElsewhere(dataFolder / DataFolderLockName);
    const auto before = fs::last_write_time(dataFolder / "application" / "application.json");
    view.Open();
    platform.Application.RunPending();
    EXPECT_EQ(platform.Application.QuitStatus, 0);
    std::set<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(dataFolder)) {
        names.insert(fs::relative(item.path(), dataFolder).generic_string());
    }
    EXPECT_EQ(names,
              (std::set<std::string>{"application", "application/application.json", DataFolderLockName}));
    EXPECT_EQ(fs::last_write_time(dataFolder / "application" / "application.json"), before);
    EXPECT_TRUE(platform.Processes.StartedProcesses.empty());
    EXPECT_TRUE(platform.HttpClient.Requests().empty());
    EXPECT_EQ(view.LoadingState(), View::LoadStates::Initializing);
    EXPECT_TRUE(failures.empty());
}

TEST_F(SingleInstance, TheRunningHostHoldsTheDataFoldersLockUntilItGoes) {
    {
        test::RecordingView first{platform};
        first.Project() = view.Project();
        first.Open();
        EXPECT_TRUE(platform.FileLocks.IsHeld(dataFolder / DataFolderLockName));
        ASSERT_TRUE(platform.Application.RunUntil(
            [&] { return first.LoadingState() == View::LoadStates::Complete; }));
        EXPECT_FALSE(platform.Application.QuitStatus.has_value());
    }
    EXPECT_FALSE(platform.FileLocks.IsHeld(dataFolder / DataFolderLockName));
}

TEST_F(SingleInstance, TheFirstShowsItsWindowToALaterStartOnceItHasOne) {
    view.Open();
    ASSERT_TRUE(platform.Application.AnotherStart);
    EXPECT_FALSE(platform.Application.QuitStatus.has_value());
    // Still loading: the window stays hidden until its page is there.
    platform.Application.AnotherStart({});
    EXPECT_FALSE(platform.LastWindow->Visible());

    ASSERT_TRUE(
        platform.Application.RunUntil([&] { return view.LoadingState() == View::LoadStates::Complete; }));
    EXPECT_EQ(platform.Processes.StartedProcesses.size(), 1u);
    // Hidden by its close button (the demo keeps running in the notification area), then started again.
    platform.LastWindow->Hide();
    platform.Application.AnotherStart({});
    EXPECT_TRUE(platform.LastWindow->Visible());
    EXPECT_EQ(platform.Processes.StartedProcesses.size(), 1u);
    EXPECT_TRUE(failures.empty());
}

} // namespace
