// The loader thread and the user-interface side of its updates, on the fake platform.
#include <gtest/gtest.h>

#include "support/RecordingView.h"

using namespace VelmoraBundle;
using test::RecordingView;
using test::ViewFixture;
using States = View::LoadStates;

namespace {

using Change = RecordingView::StateChange;

struct Loader : ViewFixture {};

TEST_F(Loader, RemoteApplicationGoesThroughInitializingBuildingAndComplete) {
    RecordingView view(platform);
    loadRemote(view, "https://app.example.com/start");
    const std::vector<Change> expected = {
        {States::Initializing, -1}, {States::BuildingView, -1}, {States::Complete, -1}};
    EXPECT_EQ(view.States, expected);
    EXPECT_TRUE(view.Remote());
    EXPECT_EQ(view.PageURL(), "https://app.example.com/start");
    EXPECT_TRUE(platform.Processes.StartedProcesses.empty());
    EXPECT_TRUE(failures.empty());
}

TEST_F(Loader, FinalUpdateBuildsTheViewerOverTheWholeWindowAndLoadsThePage) {
    RecordingView view(platform);
    loadRemote(view, "http://127.0.0.1:4000");
    ASSERT_TRUE(view.ViewerBuilt());
    fake::FakeHtmlViewer& viewer = *platform.LastViewer;
    EXPECT_TRUE(viewer.Added);
    EXPECT_FALSE(viewer.UserAgent.empty());
    EXPECT_EQ(viewer.Left(), 0);
    EXPECT_EQ(viewer.Top(), 0);
    EXPECT_EQ(viewer.Width(), platform.LastWindow->Width());
    EXPECT_EQ(viewer.Height(), platform.LastWindow->Height());
    for (bool locked : viewer.Locks) {
        EXPECT_TRUE(locked);
    }
    EXPECT_EQ(viewer.LoadedURLs, std::vector<std::string>{"http://127.0.0.1:4000"});
    // The website data stays with the application; a remote page gets no certificate exception.
    EXPECT_EQ(viewer.Options.DataFolder.filename(), "viewer");
    EXPECT_TRUE(viewer.Options.LocalApplicationURL.empty());
    // A remote page's viewer does nothing before its first load that a plain viewer would not.
    EXPECT_FALSE(viewer.WarmedUp);
    // Hidden until the first document is complete.
    EXPECT_FALSE(platform.LastWindow->Visible());

    ASSERT_NE(view.HeartbeatTimer(), nullptr);
    EXPECT_TRUE(view.HeartbeatTimer()->Repeating());
    EXPECT_EQ(platform.Application.Timers.back()->Period, 10000);
}

TEST_F(Loader, OnlyTheLocalChildsOwnURLMayPresentASelfSignedCertificate) {
    for (const bool secure : {false, true}) {
        RecordingView view(platform);
        view.Project().ChildIsDebugging = true;
        view.Project().Secure = secure;
        view.Open();
        ASSERT_TRUE(platform.Application.RunUntil([&] { return view.LoadingState() == States::Complete; }));
        EXPECT_EQ(platform.LastViewer->Options.LocalApplicationURL,
                  secure ? "https://127.0.0.1:8081" : "http://127.0.0.1:8080");
        // Made and warmed while the child started; the same viewer then shows the page.
        EXPECT_TRUE(platform.LastViewer->WarmedUp);
        EXPECT_TRUE(platform.LastViewer->Added);
        EXPECT_EQ(platform.LastViewer->LoadedURLs,
                  std::vector<std::string>{platform.LastViewer->Options.LocalApplicationURL});
    }
}

TEST_F(Loader, HeartbeatSwitchedOffBeforeLoadingGetsATimerThatDoesNotRun) {
    RecordingView view(platform);
    view.HeartbeatEnabled(false);
    loadRemote(view);
    ASSERT_NE(view.HeartbeatTimer(), nullptr);
    EXPECT_FALSE(view.HeartbeatTimer()->Repeating());
    view.HeartbeatEnabled(true);
    EXPECT_TRUE(view.HeartbeatTimer()->Repeating());
}

TEST_F(Loader, LocalChildThatCannotBeFoundStopsAfterLaunchingWithOneFailure) {
    RecordingView view(platform);
    view.Open();
    ASSERT_TRUE(platform.Application.RunUntil([&] { return !failures.empty(); }));
    view.JoinLoader();
    platform.Application.RunPending();
    EXPECT_EQ(failures, std::vector<std::string>{"Failed to locate child application."});
    const std::vector<Change> expected = {{States::Initializing, -1},
                                          {States::Initializing, -1},
                                          {States::Updating, -1},
                                          {States::Copying, -1},
                                          {States::Launching, -1}};
    EXPECT_EQ(view.States, expected);
    EXPECT_FALSE(view.ViewerBuilt());
    EXPECT_FALSE(view.Remote());
}

TEST_F(Loader, EveryUpdateOfABatchIsHandledInOrderAndAMissingValueIsMinusOne) {
    RecordingView view(platform);
    view.onLoaderMessage({Json{{"state", 1}, {"value", 12.5}}, Json{{"state", 1}, {"value", 100.0}},
                          Json{{"state", 2}}, Json{{"state", 3}, {"value", 0}}});
    const std::vector<Change> expected = {
        {States::Updating, 12.5}, {States::Updating, 100}, {States::Copying, -1}, {States::Launching, 0}};
    EXPECT_EQ(view.States, expected);
}

TEST_F(Loader, UpdatesPostedFromAnotherThreadArriveInOrder) {
    RecordingView view(platform);
    std::thread poster([&] {
        for (int percent = 0; percent <= 100; ++percent) {
            view.loaderPost(Json{{"state", 1}, {"value", static_cast<double>(percent)}});
        }
    });
    poster.join();
    ASSERT_TRUE(platform.Application.RunUntil([&] { return view.States.size() == 101; }));
    for (int percent = 0; percent <= 100; ++percent) {
        EXPECT_EQ(view.States[percent], (Change{States::Updating, static_cast<double>(percent)}));
    }
}

TEST_F(Loader, AnUpdateWithoutStateIsAFailure) {
    RecordingView view(platform);
    EXPECT_ANY_THROW(view.onLoaderMessage({Json{{"value", 3.0}}}));
    EXPECT_TRUE(view.States.empty());
}

struct WindowMemory : ViewFixture {};

TEST_F(WindowMemory, SavedGeometryIsAppliedAtTheEndOfLoading) {
    RecordingView view(platform);
    view.Settings = {{"left", std::int64_t{10}},
                     {"top", std::int64_t{20}},
                     {"width", std::int64_t{800}},
                     {"height", std::int64_t{600}}};
    loadRemote(view);
    EXPECT_EQ(platform.LastWindow->Left(), 10);
    EXPECT_EQ(platform.LastWindow->Top(), 20);
    EXPECT_EQ(platform.LastWindow->Width(), 800);
    EXPECT_EQ(platform.LastWindow->Height(), 600);
}

TEST_F(WindowMemory, NegativeEdgesAreIgnoredAndMissingSizeKeepsTheDesignSize) {
    struct Case {
        std::int64_t left, top;
        int expectedLeft, expectedTop;
    };
    for (const Case& c :
         {Case{-5, 30, 100, 30}, Case{40, -1, 40, 100}, Case{-200, -300, 100, 100}, Case{0, 0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        RecordingView view(platform);
        view.Settings = {{"left", c.left}, {"top", c.top}};
        loadRemote(view);
        EXPECT_EQ(platform.LastWindow->Left(), c.expectedLeft);
        EXPECT_EQ(platform.LastWindow->Top(), c.expectedTop);
        EXPECT_EQ(platform.LastWindow->Width(), 900);
        EXPECT_EQ(platform.LastWindow->Height(), 700);
    }
}

TEST_F(WindowMemory, APositionOffEveryMonitorOpensOnThePrimary) {
    struct Case {
        std::int64_t left, top;
        int expectedLeft, expectedTop;
    };
    // The primary, and a second monitor left of it; the remembered size is 800 by 600.
    for (const Case& c : {Case{3000, 100, 400, 300}, Case{100, 2000, 400, 300}, Case{50, 60, 50, 60}}) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        RecordingView view(platform);
        platform.LastWindow->WorkAreas = {{0, 0, 1600, 1200}, {-1280, 0, 1280, 1024}};
        view.Settings = {
            {"left", c.left}, {"top", c.top}, {"width", std::int64_t{800}}, {"height", std::int64_t{600}}};
        loadRemote(view);
        EXPECT_EQ(platform.LastWindow->Left(), c.expectedLeft);
        EXPECT_EQ(platform.LastWindow->Top(), c.expectedTop);
        EXPECT_EQ(platform.LastWindow->Width(), 800);
    }
}

// Wayland: the compositor places the window and does not say where; the size is still the program's.
TEST_F(WindowMemory, WhereWindowsCannotBePlacedOnlyTheSizeIsRemembered) {
    RecordingView view(platform);
    view.Project().RememberSize = true;
    platform.LastWindow->IsPlaceable = false;
    view.Settings = {{"left", std::int64_t{10}},
                     {"top", std::int64_t{20}},
                     {"width", std::int64_t{800}},
                     {"height", std::int64_t{600}}};
    loadRemote(view);
    EXPECT_EQ(platform.LastWindow->Left(), 100);
    EXPECT_EQ(platform.LastWindow->Top(), 100);
    EXPECT_EQ(platform.LastWindow->Width(), 800);
    EXPECT_EQ(platform.LastWindow->Height(), 600);
    platform.LastWindow->UserMove(0, 0);
    platform.LastWindow->UserResize(500, 400);
    EXPECT_EQ(view.Writes, (std::vector<std::string>{"width", "height"}));
}

TEST_F(WindowMemory, NothingIsSavedWhileOpening) {
    RecordingView view(platform);
    view.Project().RememberSize = true;
    platform.LastWindow->UserMove(5, 6);
    platform.LastWindow->UserResize(500, 400);
    EXPECT_TRUE(view.Writes.empty());
}

TEST_F(WindowMemory, MovesAndResizesAreSavedOnceLoadedAsTheProjectAsks) {
    RecordingView view(platform);
    view.Project().RememberSize = true;
    loadRemote(view);
    platform.LastWindow->UserMove(5, 6);
    platform.LastWindow->UserResize(500, 400, true);
    platform.LastWindow->UserResize(510, 410);
    EXPECT_EQ(view.Writes, (std::vector<std::string>{"left", "top", "width", "height", "width", "height"}));
    EXPECT_EQ(std::get<std::int64_t>(view.Settings["left"]), 5);
    EXPECT_EQ(std::get<std::int64_t>(view.Settings["height"]), 410);
}

TEST_F(WindowMemory, ForgettingPositionWritesNothingButStillRestores) {
    RecordingView view(platform);
    view.Project().RememberPosition = false;
    view.Settings = {{"left", std::int64_t{33}}, {"top", std::int64_t{44}}};
    loadRemote(view);
    EXPECT_EQ(platform.LastWindow->Left(), 33);
    platform.LastWindow->UserMove(1, 2);
    platform.LastWindow->UserResize(300, 200);
    EXPECT_TRUE(view.Writes.empty());
}

TEST_F(WindowMemory, NothingIsSavedWhileClosing) {
    RecordingView view(platform);
    view.Project().RememberSize = true;
    loadRemote(view);
    view.Quit();
    platform.LastWindow->UserMove(5, 6);
    platform.LastWindow->UserResize(500, 400);
    EXPECT_TRUE(view.Writes.empty());
}

} // namespace
