// A page whose process ends under the host: loaded again once, and left to the person when it
// ends again within a minute.
#include <gtest/gtest.h>

#include "support/RecordingView.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::RecordingView;
using test::ViewFixture;

namespace {

struct PageRecovery : ViewFixture {};

TEST_F(PageRecovery, TheShownPageIsLoadedAgainOnceAMinute) {
    struct Step {
        std::chrono::seconds after; // since the end before
        bool reloaded;
    };
    // A second end within the minute is not reloaded; one later is, counted from the last end.
    const Step steps[] = {{0s, true}, {59s, false}, {61s, true}, {120s, true}};
    RecordingView view(platform);
    loadRemote(view, "http://127.0.0.1:4000/app/");
    auto& viewer = *platform.LastViewer;
    ASSERT_FALSE(viewer.Navigate("http://127.0.0.1:4000/app/settings.html"));
    std::vector<std::pair<std::string, bool>> expected;
    for (const Step& step : steps) {
        platform.Clock.Advance(step.after);
        const auto loadsBefore = viewer.LoadedURLs.size();
        const auto pagesBefore = viewer.ProcessEndedPages.size();
        viewer.EndProcess("crashed");
        expected.emplace_back("crashed", step.reloaded);
        EXPECT_EQ(view.PageEnds, expected);
        if (step.reloaded) {
            ASSERT_EQ(viewer.LoadedURLs.size(), loadsBefore + 1);
            EXPECT_EQ(viewer.LoadedURLs.back(), "http://127.0.0.1:4000/app/settings.html");
            EXPECT_EQ(viewer.ProcessEndedPages.size(), pagesBefore);
        } else {
            EXPECT_EQ(viewer.LoadedURLs.size(), loadsBefore);
            ASSERT_EQ(viewer.ProcessEndedPages.size(), pagesBefore + 1);
            EXPECT_EQ(viewer.ProcessEndedPages.back().first, "http://127.0.0.1:4000/app/settings.html");
        }
    }
    EXPECT_TRUE(failures.empty());
}

TEST_F(PageRecovery, BeforeAnyDocumentItIsTheApplicationsFirstPage) {
    RecordingView view(platform);
    loadRemote(view, "http://127.0.0.1:4000/app/");
    auto& viewer = *platform.LastViewer;
    // The process ended before any document: nothing is current.
    viewer.EndProcess("exceeded its memory limit");
    ASSERT_FALSE(viewer.LoadedURLs.empty());
    EXPECT_EQ(viewer.LoadedURLs.back(), "http://127.0.0.1:4000/app/");
}

} // namespace
