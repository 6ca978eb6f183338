// The view's closing protocol after loading: what a close tells the application and tears down.
#include <gtest/gtest.h>

#include "support/RecordingView.h"

using namespace VelmoraBundle;
using test::RecordingView;
using test::ViewFixture;

namespace {

struct ClosingProtocol : ViewFixture {};

TEST_F(ClosingProtocol, ARemoteApplicationHearsInternalQuitOnceAndNoProcessStops) {
    RecordingView view(platform);
    loadRemote(view);
    // The view holds a process id although its application is remote. Quitting must leave that
    // process alone.
    view.SetProcessId(777);
    view.Quit();
    // The second call finds the view already closed and must repeat nothing, so each of the counts
    // below stays at one.
    view.Quit();
    ASSERT_EQ(view.Sent.size(), 1u);
    EXPECT_EQ(view.Sent[0].first, "internal_quit");
    EXPECT_EQ(view.Sent[0].second, Json::object());
    EXPECT_EQ(view.CancelClosingCalls, 1);
    EXPECT_EQ(view.ClosingCalls, 1);
    EXPECT_TRUE(platform.Processes.Stopped.empty());
    EXPECT_EQ(platform.Application.QuitStatus, 0);
}

TEST_F(ClosingProtocol, AcceptedCloseTearsDownViewerAndHeartbeat) {
    RecordingView view(platform);
    loadRemote(view);
    // The view lets go of its viewer as it closes it.
    const auto viewerClosed = platform.LastViewer->ClosedState();
    // The flag was fetched before this call because the viewer is destroyed during it, and reading
    // the viewer itself afterwards would touch freed memory.
    view.Quit();
    EXPECT_TRUE(*viewerClosed);
    EXPECT_FALSE(view.ViewerBuilt());
    EXPECT_EQ(view.HeartbeatTimer(), nullptr);
    EXPECT_TRUE(platform.LastWindow->Closed);
}

TEST_F(ClosingProtocol, ARefusedCloseSendsNothingAndCanBeAskedAgain) {
    RecordingView view(platform);
    loadRemote(view);
    // The refusal comes from the subclass, through the question that CancelClosingCalls counts. It
    // must leave the view whole: no message, no closing call, and the viewer still built.
    view.RefuseClose = true;
    view.Quit();
    EXPECT_TRUE(view.Sent.empty());
    EXPECT_EQ(view.ClosingCalls, 0);
    EXPECT_TRUE(view.ViewerBuilt());
    view.RefuseClose = false;
    view.Quit();
    // Each attempt asks the subclass anew, so there are two questions but only one message, from
    // the attempt that was accepted.
    EXPECT_EQ(view.CancelClosingCalls, 2);
    EXPECT_EQ(view.Sent.size(), 1u);
}

TEST_F(ClosingProtocol, ThePageIsAskedFirstAndAPageThatStaysStopsTheClose) {
    RecordingView view(platform);
    loadRemote(view);
    fake::FakeHtmlViewer* viewer = platform.LastViewer;
    // The order of a close is the page, then the subclass, then the message and the teardown. A
    // page that stays ends it at the first step, and the view can still be closed later.
    viewer->PageLetsGo = false;
    view.Quit();
    EXPECT_EQ(viewer->CloseQuestions, 1);
    EXPECT_EQ(view.CancelClosingCalls, 0) << "the subclass was asked before the page";
    EXPECT_TRUE(view.Sent.empty());
    EXPECT_FALSE(viewer->Closed);
    EXPECT_FALSE(platform.LastWindow->Closed);

    viewer->PageLetsGo = true;
    // Fetched before quitting, since the raw `viewer` pointer is not valid after an accepted
    // close.
    const auto closed = viewer->ClosedState();
    view.Quit(); // the viewer is gone after this
    EXPECT_EQ(view.CancelClosingCalls, 1);
    EXPECT_EQ(view.ClosingCalls, 1);
    EXPECT_TRUE(*closed);
}

TEST_F(ClosingProtocol, ALocalChildIsStoppedAndHearsNothing) {
    RecordingView view(platform);
    // Without loadRemote the view has a child process of its own. Closing then stops that process
    // by its id and sends no "internal_quit".
    view.SetProcessId(4242);
    view.Quit();
    EXPECT_TRUE(view.Sent.empty());
    EXPECT_EQ(platform.Processes.Stopped, std::vector<std::int64_t>{4242});
    EXPECT_EQ(platform.Application.QuitStatus, 0);
}

} // namespace
