// The viewer's navigation: the application's own pages, outside links and fragment changes.
#include <gtest/gtest.h>

#include "support/RecordingView.h"

using namespace VelmoraBundle;
using test::RecordingView;
using test::ViewFixture;

namespace {

struct Navigation : ViewFixture {};

TEST_F(Navigation, TargetsInsideAndOutsideTheApplication) {
    struct Case {
        const char* base;
        const char* target;
        bool cancelled;
    };
    const Case cases[] = {
        {"http://127.0.0.1:4000", "http://127.0.0.1:4000/page", false},
        {"http://127.0.0.1:4000", "http://127.0.0.1:4000", false},
        {"http://127.0.0.1:4000", "HTTP://127.0.0.1:4000/Page?x=1", false},
        {"http://127.0.0.1:4000", "http://example.com/", true},
        // Another local server whose port starts with the application's digits.
        {"http://127.0.0.1:4000", "http://127.0.0.1:40001/x", true},
        {"http://127.0.0.1:4000", "https://127.0.0.1:4000/", true},
        {"http://127.0.0.1:4000", "http://127.0.0.1:4000@evil.example/", true},
        {"http://127.0.0.1:4000", "about:blank", true},
        {"http://127.0.0.1:4000", "#fragment-only", true},
        // A host that merely starts with the application's host.
        {"https://app.example.com", "https://app.example.com.evil.net/x", true},
        {"https://app.example.com", "https://APP.example.com:443/x", false},
        {"https://app.example.com", "https://app.example.com:8443/x", true},
        {"http://127.0.0.1:4000/app", "http://127.0.0.1:4000/app", false},
        {"http://127.0.0.1:4000/app", "http://127.0.0.1:4000/app/x#y", false},
        {"http://127.0.0.1:4000/app", "http://127.0.0.1:4000/application", true},
        {"http://127.0.0.1:4000/app/", "http://127.0.0.1:4000/app/x", false},
        // An application URL ending in a file name stands for the folder that holds the file.
        {"http://127.0.0.1:4000/docs/index.html", "http://127.0.0.1:4000/docs/library.html", false},
        {"http://127.0.0.1:4000/docs/index.html", "http://127.0.0.1:4000/docs/", false},
        {"http://127.0.0.1:4000/docs/index.html?x=1#top", "http://127.0.0.1:4000/docs/a/b.html", false},
        {"http://127.0.0.1:4000/docs/index.html", "http://127.0.0.1:4000/docsextra/x.html", true},
        {"http://127.0.0.1:4000/docs/index.html", "http://127.0.0.1:4000/other.html", true},
        {"http://127.0.0.1:4000/index.html", "http://127.0.0.1:4000/about.html", false},
        // A last segment without a "." is a folder name already.
        {"http://127.0.0.1:4000/docs/api", "http://127.0.0.1:4000/docs/other", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " -> " + c.target);
        RecordingView view(platform);
        loadRemote(view, c.base);
        EXPECT_EQ(platform.LastViewer->Navigate(c.target), c.cancelled);
        EXPECT_EQ(view.Links, c.cancelled ? std::vector<std::string>{c.target} : std::vector<std::string>{});
    }
}

// Each row navigates in turn; the hashtags are those reported by that navigation.
struct Step {
    const char* target;
    std::vector<std::string> reported;
    const char* lastHashtag;
};

void runSteps(fake::FakeHtmlViewer& viewer, RecordingView& view, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        SCOPED_TRACE(step.target);
        view.Hashtags.clear();
        EXPECT_FALSE(viewer.Navigate(step.target));
        EXPECT_EQ(view.Hashtags, step.reported);
        EXPECT_EQ(view.LastHashtag(), step.lastHashtag);
    }
}

TEST_F(Navigation, FragmentChangesAreReportedOnce) {
    RecordingView view(platform);
    loadRemote(view);
    runSteps(*platform.LastViewer, view,
             {
                 {"http://127.0.0.1:4000/", {}, ""},
                 {"http://127.0.0.1:4000/#b", {"b"}, "b"},
                 {"http://127.0.0.1:4000/page#a", {"a"}, "a"},
                 // Same fragment on another path, and in other letter case: nothing new.
                 {"http://127.0.0.1:4000/other#a", {}, "a"},
                 {"http://127.0.0.1:4000/other#A", {}, "a"},
                 // No "#" at all keeps the last one.
                 {"http://127.0.0.1:4000/plain", {}, "a"},
                 // Two "#": the text between them.
                 {"http://127.0.0.1:4000/x#one#two", {"one"}, "one"},
                 // A bare "#" reports empty text.
                 {"http://127.0.0.1:4000/x#", {""}, ""},
                 {"http://127.0.0.1:4000/x#", {}, ""},
             });
}

TEST_F(Navigation, AnOutsideLinkWithAFragmentLeavesTheHashtagAlone) {
    RecordingView view(platform);
    loadRemote(view);
    EXPECT_TRUE(platform.LastViewer->Navigate("http://example.com/#news"));
    EXPECT_TRUE(view.Hashtags.empty());
    EXPECT_EQ(view.LastHashtag(), "");
}

TEST_F(Navigation, EveryCompletedDocumentShowsTheWindowAndRaisesReady) {
    RecordingView view(platform);
    loadRemote(view);
    EXPECT_FALSE(platform.LastWindow->Visible());
    platform.LastViewer->CompleteDocument("http://127.0.0.1:4000/");
    EXPECT_TRUE(platform.LastWindow->Visible());
    EXPECT_EQ(view.ReadyCount, 1);
    platform.LastWindow->Hide();
    platform.LastViewer->CompleteDocument("http://127.0.0.1:4000/");
    EXPECT_TRUE(platform.LastWindow->Visible());
    EXPECT_EQ(view.ReadyCount, 2);
}

TEST_F(Navigation, ThePageTitleBecomesTheWindowTitle) {
    RecordingView view(platform);
    loadRemote(view);
    platform.LastViewer->ChangeTitle("Inbox (3)");
    EXPECT_EQ(platform.LastWindow->Title(), "Inbox (3)");
    platform.LastViewer->ChangeTitle("");
    EXPECT_EQ(platform.LastWindow->Title(), "");
}

TEST_F(Navigation, APageOutsideTheApplicationGetsAnEmptyAnswerAndReachesNothing) {
    RecordingView view(platform);
    loadRemote(view);
    platform.HttpClient.Clear();
    platform.LastViewer->CompleteDocument("http://evil.example/");
    EXPECT_EQ(platform.LastViewer->Request("internal_sessionId", {"session-1"}), "");
    EXPECT_TRUE(platform.HttpClient.Requests().empty());
}

} // namespace
