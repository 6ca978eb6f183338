// Links and files opened with the application: what is taken, and how it reaches the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "support/RecordingView.h"
#include "view/OpenedItems.h"

using namespace VelmoraBundle;
using test::RecordingView;
using test::ViewFixture;

namespace {

TEST(OpenedItems, DeclaredSchemesAndExistingFilesOnly) {
    const std::set<std::string> files = {"/data/a.txt", "/data/b c.txt"};
    const ExistingFile existing = [&](const std::string& path) -> std::optional<std::string> {
        return files.count(path) ? std::optional<std::string>(path) : std::nullopt;
    };
    struct Case {
        std::string argument;
        std::string url, path; // what it is taken as; both empty: refused
    };
    const Case cases[] = {
        {"myapp://invite/7", "myapp://invite/7", ""},
        {"MyApp:join?room=3", "MyApp:join?room=3", ""},
        {"other://invite/7", "", ""},
        {"http://example.com/", "", ""},
        {"/data/a.txt", "", "/data/a.txt"},
        {"file:///data/b%20c.txt", "", "/data/b c.txt"},
        {"file://localhost/data/a.txt", "", "/data/a.txt"},
        {"file://elsewhere.example/data/a.txt", "", ""},
        {"file:///data/a.txt%00.png", "", ""},
        {"file:///data/%zz", "", ""},
        {"/data/missing.txt", "", ""},
        {"--inspector", "", ""},
        {"", "", ""},
    };
    for (const Case& entry : cases) {
        std::vector<std::string> refused;
        const OpenedItems items = SortOpened({entry.argument}, {"myapp"}, existing, refused);
        EXPECT_EQ(items.URLs, entry.url.empty() ? std::vector<std::string>{} : std::vector{entry.url})
            << entry.argument;
        EXPECT_EQ(items.Paths, entry.path.empty() ? std::vector<std::string>{} : std::vector{entry.path})
            << entry.argument;
        EXPECT_EQ(refused.size(), entry.url.empty() && entry.path.empty() ? 1u : 0u) << entry.argument;
    }
}

struct OpenWith : ViewFixture {
    RecordingView view{platform};

    void announce(const std::string& session = "s-1") {
        platform.LastViewer->Navigate("http://127.0.0.1:4000/index.html");
        platform.LastViewer->Request("internal_sessionId", {session});
    }
    std::vector<Json> opened() const {
        std::vector<Json> found;
        for (const auto& [name, data] : view.Sent) {
            if (name == "internal_opened") {
                found.push_back(data);
            }
        }
        return found;
    }
};

TEST_F(OpenWith, WhatTheFirstStartWasGivenWaitsForThePagesSession) {
    const auto file = scratch.Path / "notes.txt";
    std::ofstream(file) << "notes";
    view.Project().URLSchemes = {"myapp"};
    view.OpenedWith = {"myapp://invite/7", "other://x", file.string()};
    loadRemote(view);
    // The subclass hears at once; the refused argument is said in the log.
    ASSERT_EQ(view.OpenedItems.size(), 1u);
    EXPECT_EQ(view.OpenedItems[0].first, std::vector<std::string>{"myapp://invite/7"});
    EXPECT_EQ(view.OpenedItems[0].second, std::vector<std::string>{file.string()});
    const auto lines = platform.Log_.Lines();
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line) {
                               return line.find("Refused to open \"other://x\"") != std::string::npos;
                           }),
              lines.end());
    EXPECT_TRUE(opened().empty()) << "sent before the page had a session";

    announce();
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], (Json{{"urls", {"myapp://invite/7"}}, {"paths", {file.string()}}}));
    // Once: a later announcement (refused) sends nothing again.
    announce("s-2");
    EXPECT_EQ(opened().size(), 1u);
    EXPECT_TRUE(failures.empty());
}

TEST_F(OpenWith, ALaterStartsLinkGoesStraightToThePage) {
    view.Project().URLSchemes = {"myapp"};
    loadRemote(view);
    announce();
    ASSERT_TRUE(platform.Application.AnotherStart);
    platform.Application.AnotherStart({"myapp://invite/8", "--verbose"});
    ASSERT_EQ(opened().size(), 1u);
    EXPECT_EQ(opened()[0], (Json{{"urls", {"myapp://invite/8"}}, {"paths", Json::array()}}));
    // A start with nothing only brings the window to the front.
    platform.Application.AnotherStart({});
    EXPECT_EQ(opened().size(), 1u);
    EXPECT_EQ(view.OpenedItems.size(), 1u);
}

TEST_F(OpenWith, ASecondStartHandsWhatItWasGivenToTheFirst) {
    platform.Application.RunningInstances.insert(view.Project().BundleID);
    view.OpenedWith = {"myapp://invite/9"};
    view.Open();
    EXPECT_EQ(platform.Application.ClaimArguments, std::vector<std::string>{"myapp://invite/9"});
    EXPECT_TRUE(view.OpenedItems.empty());
}

TEST_F(OpenWith, DroppedFilesReachThePageWithTheirPaths) {
    loadRemote(view);
    platform.LastViewer->DropFiles({"/home/u/a.txt"});
    EXPECT_TRUE(view.Sent.empty()) << "no page session to tell yet";
    announce();
    platform.LastViewer->DropFiles({"/home/u/a.txt", "/home/u/b c.txt"});
    ASSERT_EQ(view.Sent.size(), 1u);
    EXPECT_EQ(view.Sent[0], (std::pair<std::string, Json>{
                                "internal_filesDropped", {{"paths", {"/home/u/a.txt", "/home/u/b c.txt"}}}}));
}

} // namespace
