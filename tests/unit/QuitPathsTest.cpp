// Every way the host ends goes through one shutdown: the child is stopped once (its group, as
// the closing protocol does), the heartbeat stops, the loader is joined and the quit status is
// the path's own.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/Guard.h"
#include "shell/App.h"
#include "support/RecordingView.h"

using namespace VelmoraBundle;

namespace {

class EndingView : public test::RecordingView {
public:
    using RecordingView::RecordingView;
    using View::handleEvent;
    using View::loader;
    using View::onHeartbeat;
};

struct QuitPaths : test::ViewFixture {};

TEST_F(QuitPaths, EachPathStopsTheChildOnceAndEndsWithItsStatus) {
    const struct {
        const char* name;
        std::function<void(EndingView&, App&)> end;
        int status;
    } cases[] = {
        {"window closed", [](EndingView& view, App&) { view.Quit(); }, 0},
        {"page's internal_quit",
         [](EndingView& view, App&) {
             view.handleEvent("internal_quit", {{"value", 3}});
         },
         3},
        {"heartbeat lost", [](EndingView& view, App&) { view.onHeartbeat(); }, 0},
        {"unhandled failure",
         [](EndingView&, App&) { platform::RunGuarded([] { throw std::runtime_error("broken"); }); }, 1},
        {"termination signal", [](EndingView&, App& app) { app.TerminationRequested(); }, 0},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        test::ScratchFolder folder;
        fake::FakePlatform fakes{folder.Path};
        // Every check fails, so the heartbeat (without a handler) gives up at once.
        fakes.HttpClient.Responder = [](const fake::FakeRequest&) { return fake::FakeResponse{0, "", true}; };
        EndingView* view = nullptr;
        App app(fakes, [&view](platform::Platform& host) {
            auto made = std::make_unique<EndingView>(host);
            view = made.get();
            return made;
        });
        app.Opening();
        ASSERT_NE(view, nullptr);
        // The loader is still working when the host ends: the child it started must stop all the same.
        view->SetProcessId(4242);
        item.end(*view, app);
        EXPECT_EQ(fakes.Processes.Stopped, std::vector<std::int64_t>{4242});
        EXPECT_EQ(fakes.Application.QuitStatus, item.status);
        EXPECT_FALSE(view->loader.joinable()) << "the loader outlives the shutdown";
        EXPECT_EQ(view->HeartbeatTimer(), nullptr);
        // The event loop ends; the application object's shutdown after it stops nothing twice.
        EXPECT_EQ(app.Run(), item.status);
        EXPECT_EQ(fakes.Processes.Stopped, std::vector<std::int64_t>{4242});
    }
}

TEST_F(QuitPaths, ATerminationAfterLoadingClosesWithoutAskingAndTellsARemoteApplication) {
    test::RecordingView view(platform);
    loadRemote(view);
    view.RefuseClose = true;
    view.Terminate();
    EXPECT_EQ(view.CancelClosingCalls, 0);
    EXPECT_EQ(view.ClosingCalls, 1);
    ASSERT_EQ(view.Sent.size(), 1u);
    EXPECT_EQ(view.Sent[0].first, "internal_quit");
    EXPECT_TRUE(platform.LastWindow->Closed);
    EXPECT_EQ(platform.Application.QuitStatus, 0);
    EXPECT_TRUE(platform.Processes.Stopped.empty());
}

} // namespace
