// The dispatch table: what each built-in name does, and where everything else goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/BridgeRig.h"

using namespace VelmoraBundle;
using test::BridgeRig;

namespace {

// Sends named messages through a bridge on a fake platform and checks what each one leaves behind:
// window, quit and setting state, dialog requests, files, posted replies, log lines and calls
// passed on to the view. The fixture's send also checks that Message returns an empty string, and
// posts gives the requests recorded so far, so a test sends first and looks afterwards. Tests that
// loop over names build a new rig on each pass, because traces add up within one rig.
struct BridgeDispatch : ::testing::Test {
    BridgeRig rig;

    std::vector<fake::FakeRequest> posts() { return rig.Platform.HttpClient.Requests(); }
    void send(const std::string& name, const Json& parameters) {
        EXPECT_EQ(rig.Message(name, parameters), "");
    }
};

TEST_F(BridgeDispatch, WindowChangedSetsTheWindowsModifiedFlag) {
    send("internal_windowChanged", {{"value", true}});
    EXPECT_TRUE(rig.Platform.LastWindow->Modified());
    // Starts from a flag that is set, so a cleared flag shows both that the upper-case name
    // reached the handler and that the value false was carried over.
    send("INTERNAL_WINDOWCHANGED", {{"value", false}});
    EXPECT_FALSE(rig.Platform.LastWindow->Modified());
}

TEST_F(BridgeDispatch, QuitEndsTheApplicationWithTheStatusWithoutClosingTheView) {
    send("internal_quit", {{"value", 3}});
    EXPECT_EQ(rig.Platform.Application.QuitStatus, 3);
    // Quitting goes to the application directly, so the window must have no close request
    // recorded.
    EXPECT_EQ(rig.Platform.LastWindow->CloseRequests, 0);
}

TEST_F(BridgeDispatch, SettingReadAnswersTheDefaultUntilASettingIsWritten) {
    send("internal_settingRead", {{"name", "theme"}, {"value", "dark"}});
    send("internal_settingWrite", {{"name", "theme"}, {"value", "light"}});
    send("internal_settingRead", {{"name", "theme"}, {"value", "dark"}});

    // Three messages give two posts, because a write is not answered. The bodies are compared as
    // text, so the order of their members counts as well.
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Content, R"({"name":"internal_settingRead","data":{"name":"theme","value":"dark"}})");
    EXPECT_EQ(sent[1].Content, R"({"name":"internal_settingRead","data":{"name":"theme","value":"light"}})");
}

TEST_F(BridgeDispatch, SettingMembersAreTakenInTheirTextForm) {
    // The number 5 becomes the key "5" and the boolean true the text "true". The read below does
    // the same with its default: 7 and 1.5 come back as "7" and "1.5".
    send("internal_settingWrite", {{"name", 5}, {"value", true}});
    EXPECT_EQ(rig.View.Settings.at("5"), SettingValue(std::string("true")));

    send("internal_settingRead", {{"name", 7}, {"value", 1.5}});
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(Json::parse(posts()[0].Content)["data"], (Json{{"name", "7"}, {"value", "1.5"}}));
}

// With neither a stored value nor a default there is nothing to answer with, and no post is made,
// not even one with an empty value.
TEST_F(BridgeDispatch, SettingReadWithoutADefaultIsNotAnswered) {
    send("internal_settingRead", {{"name", "theme"}});
    EXPECT_TRUE(posts().empty());
}

TEST(BridgeDispatchArrays, ThePayloadOfTheFirstFourRowsMustNotBeAnArray) {
    // The single element would be a usable setting message by itself, so a row that looked inside
    // the array would leave one of the traces checked below.
    const Json payload = Json::array({Json{{"name", "n"}, {"value", true}}});
    for (const char* name :
         {"internal_windowChanged", "internal_settingRead", "internal_settingWrite", "internal_quit"}) {
        BridgeRig rig;
        EXPECT_EQ(rig.Message(name, payload), "");
        EXPECT_FALSE(rig.Platform.LastWindow->Modified()) << name;
        EXPECT_FALSE(rig.Platform.Application.QuitStatus) << name;
        EXPECT_TRUE(rig.View.Settings.empty()) << name;
        EXPECT_TRUE(rig.Platform.HttpClient.Requests().empty()) << name;
        EXPECT_TRUE(rig.Platform.Log_.Lines().empty()) << name;
    }
}

TEST(BridgeDispatchGuards, OnlyTheGuardedRowsSwallowJsonErrorsSilently) {
    struct Case {
        const char* name;
        // True where the array [1] must leave exactly one log line, false where the row drops it
        // without any. No case may post a reply.
        bool logged;
    };
    // Only the first entry has to spell out Case: the loop deduces the element type of the list
    // from it, and the bare braces after it are then converted.
    for (const Case c : {Case{"internal_fileRead", false},
                         {"internal_directoryListing", false},
                         {"internal_windowMessage", true}}) {
        BridgeRig rig;
        EXPECT_EQ(rig.Message(c.name, Json::array({1})), "");
        EXPECT_EQ(rig.Platform.Log_.Lines().size(), c.logged ? 1u : 0u) << c.name;
        EXPECT_TRUE(rig.Platform.HttpClient.Requests().empty()) << c.name;
    }
}

TEST(BridgeDispatchNames, BuiltInNamesMatchInAnyLetterCase) {
    for (const char* name : {"internal_settingread", "INTERNAL_SETTINGREAD", "Internal_SettingRead"}) {
        BridgeRig rig;
        EXPECT_EQ(rig.Message(name, {{"name", "n"}, {"value", "v"}}), "");
        const auto sent = rig.Platform.HttpClient.Requests();
        ASSERT_EQ(sent.size(), 1u) << name;
        // The reply carries the table's spelling, not the one that arrived: INTERNAL_SETTINGREAD
        // is answered as internal_settingRead.
        EXPECT_EQ(Json::parse(sent[0].Content)["name"], "internal_settingRead") << name;
        EXPECT_TRUE(rig.View.Received.empty()) << name;
    }
}

TEST(BridgeDispatchNames, BuiltInNamesNeverReachTheSubclass) {
    for (const char* name : {"internal_fileSelect", "internal_fileSaveDialog", "internal_fileSave",
                             "internal_folderSelect", "internal_messageDialog", "internal_windowMessage",
                             "internal_directoryListing", "internal_fileRead", "INTERNAL_FILEREAD"}) {
        BridgeRig rig;
        // One payload serves all names, whatever their rows read, because only the route matters
        // here. Replies and log lines are left unchecked.
        EXPECT_EQ(rig.Message(name, {{"value", "unknown command"}}), "");
        EXPECT_TRUE(rig.View.Received.empty()) << name;
    }
}

TEST(BridgeDispatchNames, OtherNamesReachTheSubclassAsTheyArrived) {
    struct Case {
        std::string name;
        Json payload;
    };
    // The third name differs from a built-in one by a single "s", so near matches must go to the
    // subclass too. The payloads cover an empty object, a nested one and an array, and each must
    // arrive unchanged, as must the capitals in BarCode.
    for (const Case& c : {Case{"barcode", Json::object()},
                          {"BarCode", Json{{"mode", "qr"}, {"extra", {1, 2}}}},
                          {"internal_settingsRead", Json::array({1, "two"})}}) {
        BridgeRig rig;
        EXPECT_EQ(rig.Message(c.name, c.payload), "");
        ASSERT_EQ(rig.View.Received.size(), 1u) << c.name;
        EXPECT_EQ(rig.View.Received[0].first, c.name);
        EXPECT_EQ(rig.View.Received[0].second, c.payload) << c.name;
        EXPECT_TRUE(rig.Platform.HttpClient.Requests().empty()) << c.name;
    }
}

// Every row of the table reaches its own handler: each leaves its own trace, and a reply carries
// the name of the row that sent it.
TEST(BridgeDispatchRows, EachRowReachesItsOwnHandler) {
    struct Case {
        std::string name;
        Json payload;
        std::string replyName; // empty: no reply
        // Looks at the rig after the message and tells whether the row's own trace is there. Rows
        // whose only trace is their reply just return true and rely on replyName.
        std::function<bool(BridgeRig&)> handled;
    };
    // Builds a probe for the dialog rows. The count is captured by value because the returned
    // lambda outlives this call.
    const auto fileDialogs = [](std::size_t count) {
        return [count](BridgeRig& rig) { return rig.Platform.Dialogs.FileRequests.size() == count; };
    };
    // The three rows that open file dialogs share one probe, so only the reply name tells them
    // apart.
    const Case cases[] = {
        {"internal_windowChanged",
         {{"value", true}},
         "",
         [](BridgeRig& rig) { return rig.Platform.LastWindow->Modified(); }},
        {"internal_settingRead",
         {{"name", "n"}, {"value", "v"}},
         "internal_settingRead",
         [](BridgeRig&) { return true; }},
        {"internal_settingWrite",
         {{"name", "n"}, {"value", "v"}},
         "",
         [](BridgeRig& rig) { return rig.View.Settings.count("n") == 1; }},
        {"internal_quit",
         {{"value", 4}},
         "",
         [](BridgeRig& rig) { return rig.Platform.Application.QuitStatus == 4; }},
        {"internal_fileSelect", {{"id", "r"}}, "internal_fileSelect", fileDialogs(1)},
        {"internal_fileSaveDialog", {{"id", "r"}}, "internal_fileSaveDialog", fileDialogs(1)},
        {"internal_fileSave",
         {{"path", "{desktop}/x.txt"}, {"data", "eA=="}},
         "internal_fileSave",
         [](BridgeRig& rig) { return std::filesystem::exists(rig.Platform.Folders().Desktop() / "x.txt"); }},
        {"internal_folderSelect", {{"id", "r"}}, "internal_folderSelect", fileDialogs(1)},
        {"internal_messageDialog",
         {{"id", "r"}, {"message", "m"}},
         "internal_messageDialog",
         [](BridgeRig& rig) { return rig.Platform.Dialogs.MessageRequests.size() == 1; }},
        {"internal_windowMessage",
         {{"value", "minimize"}},
         "",
         [](BridgeRig& rig) { return rig.Platform.LastWindow->State == "minimized"; }},
        {"internal_directoryListing",
         {{"path", "{desktop}"}},
         "internal_directoryListing",
         [](BridgeRig&) { return true; }},
        {"internal_fileRead",
         {{"path", "{desktop}/none"}},
         "internal_fileRead",
         [](BridgeRig&) { return true; }},
    };
    for (const Case& c : cases) {
        BridgeRig rig;
        // The save row writes into the desktop folder and the listing row reads it, so it must
        // exist before the message is sent.
        std::filesystem::create_directories(rig.Platform.Folders().Desktop());
        EXPECT_EQ(rig.Message(c.name, c.payload), "");
        EXPECT_TRUE(c.handled(rig)) << c.name;
        const auto sent = rig.Platform.HttpClient.Requests();
        // Dialog rows are held to this too: on the fake platform their reply is already posted
        // when Message returns.
        ASSERT_EQ(sent.size(), c.replyName.empty() ? 0u : 1u) << c.name;
        if (!c.replyName.empty()) {
            EXPECT_EQ(Json::parse(sent[0].Content)["name"], c.replyName);
        }
        EXPECT_TRUE(rig.View.Received.empty()) << c.name;
        // The at(0) is evaluated only when the check fails, and then there is at least one line.
        // On success the streamed part is skipped, so the empty list is not indexed.
        EXPECT_TRUE(rig.Platform.Log_.Lines().empty()) << c.name << ": " << rig.Platform.Log_.Lines().at(0);
    }
}

} // namespace
