// The page's window commands through the whole bridge on the fake platform.
#include <gtest/gtest.h>

#include "support/BridgeRig.h"

using namespace VelmoraBundle;
using test::BridgeRig;

namespace {

struct WindowState {
    std::string state;
    bool visible;
    bool closed;
};

TEST(BridgeWindowCommands, CommandsActOnTheViewsWindowInAnyLetterCase) {
    struct Case {
        std::vector<std::string> commands;
        WindowState after;
    };
    const Case cases[] = {
        {{"minimize"}, {"minimized", true, false}},
        {{"maximize"}, {"maximized", true, false}},
        {{"MAXIMIZE"}, {"maximized", true, false}},
        {{"Maximize"}, {"maximized", true, false}},
        {{"maximize", "restore"}, {"normal", true, false}},
        {{"minimize", "Restore"}, {"normal", true, false}},
        {{"restore"}, {"normal", true, false}},
        {{"hide"}, {"normal", false, false}},
        {{"hide", "show"}, {"normal", true, false}},
        {{"maximize", "hide", "SHOW"}, {"maximized", true, false}},
        {{"close"}, {"normal", false, true}},
        {{"Close"}, {"normal", false, true}},
        // Unknown and empty commands change nothing.
        {{"fullscreen"}, {"normal", true, false}},
        {{""}, {"normal", true, false}},
        {{"maximize "}, {"normal", true, false}},
        {{"minimise"}, {"normal", true, false}},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& command : c.commands) {
            trace += "[" + command + "]";
        }
        SCOPED_TRACE(trace);
        BridgeRig rig;
        rig.Platform.LastWindow->Show(); // as once the page has loaded
        for (const auto& command : c.commands) {
            EXPECT_EQ(rig.Message("internal_windowMessage", {{"value", command}}), "");
        }
        const fake::FakeWindow& window = *rig.Platform.LastWindow;
        EXPECT_EQ(window.State, c.after.state);
        EXPECT_EQ(window.Visible(), c.after.visible);
        EXPECT_EQ(window.Closed, c.after.closed);
        EXPECT_TRUE(rig.Platform.HttpClient.Requests().empty()) << "no command has a reply";
        EXPECT_TRUE(rig.Platform.Log_.Lines().empty());
        EXPECT_TRUE(rig.View.Received.empty());
    }
}

TEST(BridgeWindowCommands, ShowBringsTheWindowToTheFrontEvenWhenVisible) {
    BridgeRig rig;
    const int before = rig.Platform.LastWindow->ShowCount;
    rig.Message("internal_windowMessage", {{"value", "show"}});
    EXPECT_EQ(rig.Platform.LastWindow->ShowCount, before + 1);
}

TEST(BridgeWindowCommands, CloseRunsTheClosingProtocolWhichTheSubclassMayRefuse) {
    BridgeRig rig;
    rig.View.RefuseClosing = true;
    rig.Message("internal_windowMessage", {{"value", "close"}});
    EXPECT_EQ(rig.Platform.LastWindow->CloseRequests, 1);
    EXPECT_FALSE(rig.Platform.LastWindow->Closed);
    EXPECT_FALSE(rig.Platform.Application.QuitStatus);

    rig.View.RefuseClosing = false;
    rig.Message("internal_windowMessage", {{"value", "close"}});
    EXPECT_TRUE(rig.Platform.LastWindow->Closed);
    EXPECT_EQ(rig.Platform.Application.QuitStatus, 0) << "the closing protocol ends the application";
    EXPECT_TRUE(rig.Platform.HttpClient.Requests().empty());
}

TEST(BridgeWindowCommands, CommandsInTextFormAndFaultyPayloads) {
    struct Case {
        Json payload;
        bool logged;
    };
    // A number is a command in its text form (and so none); a missing "value" or an array payload
    // is a fault of that one message.
    for (const Case& c :
         {Case{{{"value", 1}}, false}, Case{Json::object(), true}, Case{Json::array({"hide"}), true}}) {
        SCOPED_TRACE(c.payload.dump());
        BridgeRig rig;
        rig.Platform.LastWindow->Show();
        rig.Message("internal_windowMessage", c.payload);
        EXPECT_TRUE(rig.Platform.LastWindow->Visible());
        EXPECT_EQ(rig.Platform.LastWindow->State, "normal");
        EXPECT_EQ(rig.Platform.Log_.Lines().size(), c.logged ? 1u : 0u);
    }
}

} // namespace
