// The GTK top-level window: its events as the X server raises them, and its closing protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <unistd.h>

#include "platform/gtk/TopWindow.h"
#include "support/GtkLoop.h"
#include "support/HostProcess.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
using test::RunGtkFor;
using test::RunGtkUntil;

namespace {

struct RecordingWindowEvents : platform::WindowEvents {
    std::vector<std::string> Seen;
    bool Refuse = false;
    void onWindowMoved() override { Seen.push_back("Moved"); }
    void onWindowResized() override { Seen.push_back("Resized"); }
    void onWindowResizing() override { Seen.push_back("Resizing"); }
    bool onWindowCancelClosing(bool) override {
        Seen.push_back("CancelClosing");
        return Refuse;
    }
    void onWindowClosing() override { Seen.push_back("Closing"); }
    int Count(const std::string& name) const {
        return static_cast<int>(std::count(Seen.begin(), Seen.end(), name));
    }
};

struct TopWindow : ::testing::Test {
    RecordingWindowEvents events;
    std::unique_ptr<gtk::TopWindow> window;

    void SetUp() override {
        VELMORA_REQUIRE_DISPLAY();
        window = std::make_unique<gtk::TopWindow>();
        window->SetEvents(&events);
    }
    std::string xid() const {
        const std::string ids = test::CommandOutput("xdotool search --onlyvisible --pid " +
                                                    std::to_string(getpid()) + " 2>/dev/null");
        return ids.substr(0, ids.find('\n'));
    }
};

TEST_F(TopWindow, HiddenUntilShownThenFollowsMovesAndResizesOfTheDisplay) {
    EXPECT_FALSE(window->Visible());
    window->Show();
    ASSERT_TRUE(RunGtkUntil([&] { return !xid().empty(); }));
    // The first placement counts as a resize: its Resized comes once that size settled, and must
    // not be taken for the one of the resize below.
    ASSERT_TRUE(RunGtkUntil([&] { return events.Count("Resized") == 1; }));
    events.Seen.clear();

    test::CommandOutput("xdotool windowmove " + xid() + " 140 90");
    ASSERT_TRUE(RunGtkUntil([&] { return window->Left() == 140 && window->Top() == 90; }));
    EXPECT_GE(events.Count("Moved"), 1);

    test::CommandOutput("xdotool windowsize " + xid() + " 640 480");
    ASSERT_TRUE(RunGtkUntil([&] { return events.Count("Resized") == 1; }));
    EXPECT_GE(events.Count("Resizing"), 1);
    EXPECT_EQ(window->Width(), 640);
    EXPECT_EQ(window->Height(), 480);
    // Resized comes once the size has settled, after every step of it.
    EXPECT_EQ(events.Seen.back(), "Resized");
}

TEST_F(TopWindow, TheCloseButtonRunsTheClosingProtocolOnce) {
    window->Show();
    events.Refuse = true;
    gtk_window_close(window->Handle()); // as the title bar's close button does
    ASSERT_TRUE(RunGtkUntil([&] { return events.Count("CancelClosing") == 1; }));
    EXPECT_TRUE(window->Visible());
    EXPECT_EQ(events.Count("Closing"), 0);

    events.Refuse = false;
    gtk_window_close(window->Handle());
    ASSERT_TRUE(RunGtkUntil([&] { return events.Count("Closing") == 1; }));
    EXPECT_FALSE(window->Visible());
    window->Close();
    RunGtkFor(100ms);
    // The window system's first placement may come in between as Moved and Resizing/Resized.
    std::vector<std::string> closing;
    std::copy_if(events.Seen.begin(), events.Seen.end(), std::back_inserter(closing),
                 [](const std::string& event) { return event.find("Clos") != std::string::npos; });
    EXPECT_EQ(closing, (std::vector<std::string>{"CancelClosing", "CancelClosing", "Closing"}));
    // A closed window does not come back.
    window->Show();
    EXPECT_FALSE(window->Visible());
}

TEST_F(TopWindow, TitleAndModifiedFlagAreTheWindowsOwn) {
    window->SetTitle("Ünïcode title");
    EXPECT_EQ(window->Title(), "Ünïcode title");
    EXPECT_STREQ(gtk_window_get_title(window->Handle()), "Ünïcode title");
    EXPECT_FALSE(window->Modified());
    window->SetModified(true);
    EXPECT_TRUE(window->Modified());
}

} // namespace
