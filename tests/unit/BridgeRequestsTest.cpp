// The page's requests: session announcement, authentication, envelope and dispatch.
#include <gtest/gtest.h>

#include "support/BridgeRig.h"

using namespace VelmoraBundle;
using test::BridgeRig;

namespace {

const std::string base = BridgeRig::ApplicationURL;

struct BridgeRequests : ::testing::Test {
    BridgeRig rig;

    std::vector<fake::FakeRequest> posts() { return rig.Platform.HttpClient.Requests(); }
    std::vector<std::string> log() { return rig.Platform.Log_.Lines(); }
    void settingRead(const std::string& name = "theme") {
        EXPECT_EQ(rig.Message("internal_settingRead", {{"name", name}, {"value", "dark"}}), "");
    }
};

TEST_F(BridgeRequests, AnnouncementPostsTheSystemDataOnceInTheViewsLife) {
    EXPECT_EQ(rig.Viewer.Request("internal_sessionId", {"s-1", "ignored"}), "");
    EXPECT_EQ(rig.Viewer.Request("internal_sessionId", {"s-2"}), "");
    EXPECT_EQ(rig.Viewer.Request("INTERNAL_SESSIONID", {"s-1"}), "");

    EXPECT_EQ(rig.View.SessionId(), "s-1");
    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    const auto& post = sent[0];
    EXPECT_EQ(post.Method, "POST");
    EXPECT_EQ(post.URL, base + "/velmorabundle/s-1");
    EXPECT_TRUE(post.Async);
    EXPECT_EQ(post.TimeoutSeconds, 1);
    EXPECT_FALSE(post.CertificateValidation);
    EXPECT_EQ(post.Headers.at("User-Agent"), rig.View.Agent());
    EXPECT_EQ(post.Headers.at("Bundle-Auth"), rig.Code());
    EXPECT_EQ(post.Headers.at("Bundle-Data"), "True");
    EXPECT_EQ(post.MimeType, "application/json");
    EXPECT_EQ(post.Content, rig.View.SystemData());
}

TEST(BridgeAnnouncement, IsRecognisedInAnyLetterCase) {
    for (const char* method : {"internal_sessionid", "INTERNAL_SESSIONID", "Internal_SessionId"}) {
        BridgeRig rig;
        EXPECT_EQ(rig.Viewer.Request(method, {"abc"}), "");
        EXPECT_EQ(rig.View.SessionId(), "abc") << method;
        EXPECT_EQ(rig.Platform.HttpClient.Requests().size(), 1u) << method;
    }
}

TEST_F(BridgeRequests, AnnouncementWithoutParametersChangesNothingAndALaterOneCounts) {
    EXPECT_EQ(rig.Viewer.Request("internal_sessionId", {}), "");
    EXPECT_EQ(rig.View.SessionId(), "");
    EXPECT_TRUE(posts().empty());

    EXPECT_EQ(rig.Viewer.Request("internal_sessionId", {"later"}), "");
    EXPECT_EQ(rig.View.SessionId(), "later");
    EXPECT_EQ(posts().size(), 1u);
}

TEST_F(BridgeRequests, RepliesGoToTheSessionPathOnceAnnouncedAndToTheBarePathBefore) {
    settingRead();
    rig.Viewer.Request("internal_sessionId", {"s-9"});
    settingRead();

    const auto sent = posts();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].URL, base + "/velmorabundle/");
    EXPECT_EQ(sent[2].URL, base + "/velmorabundle/s-9");
    EXPECT_FALSE(sent[2].Async);
}

TEST(BridgeAuthentication, OnlyCodesOfTheNeighbouringStepsAreAccepted) {
    struct Case {
        int steps;
        bool accepted;
    };
    for (const Case c : {Case{-2, false}, {-1, true}, {0, true}, {1, true}, {2, false}}) {
        BridgeRig rig;
        const Json envelope = {{"method", "internal_settingRead"},
                               {"parameters", {{"name", "a"}, {"value", "b"}}}};
        EXPECT_EQ(rig.Viewer.Request(rig.Code(c.steps), {envelope.dump()}), "");
        EXPECT_EQ(rig.Platform.HttpClient.Requests().size(), c.accepted ? 1u : 0u) << c.steps;
        EXPECT_TRUE(rig.Platform.Log_.Lines().empty()) << c.steps;
    }
}

TEST(BridgeAuthentication, NamesThatAreNotTheCodeAreDroppedWithoutTrace) {
    BridgeRig probe;
    const std::string code = probe.Code();
    const std::string wrong = AuthCodeEncode((*AuthCodeDecode(code) + 1) % 1000000);
    for (const std::string& method :
         {wrong, std::string("zz") + code.substr(2), code.substr(1), std::string(),
          std::string("internal_settingRead"), std::string("barcode")}) {
        BridgeRig rig;
        const Json envelope = {{"method", "barcode"}, {"parameters", Json::object()}};
        EXPECT_EQ(rig.Viewer.Request(method, {envelope.dump()}), "");
        EXPECT_TRUE(rig.View.Received.empty()) << method;
        EXPECT_TRUE(rig.Platform.HttpClient.Requests().empty()) << method;
        EXPECT_TRUE(rig.Platform.Log_.Lines().empty()) << method;
    }
}

TEST_F(BridgeRequests, LeadingZerosOfTheCodeDoNoHarm) {
    const Json envelope = {{"method", "barcode"}, {"parameters", Json::object()}};
    EXPECT_EQ(rig.Viewer.Request("3030" + rig.Code(), {envelope.dump()}), "");
    EXPECT_EQ(rig.View.Received.size(), 1u);
}

TEST(BridgeEnvelope, BlankCountsAsAnEmptyObjectAndInvalidTextIsDroppedSilently) {
    struct Case {
        std::string envelope;
        bool replied;
        bool logged; // a blank envelope lacks "method": a fault of that message
    };
    const std::string valid = R"({"method":"internal_settingRead","parameters":{"name":"n","value":"v"}})";
    for (const Case& c : {Case{"", false, true},
                          {" \t\r\n ", false, true},
                          {"{}", false, true},
                          {"not json", false, false},
                          {R"({"method":"internal_settingRead",)", false, false},
                          {"\n  " + valid + "  \n", true, false},
                          {R"({"method":"internal_settingRead"})", false, true},
                          {R"({"method":"internal_settingRead","parameters":"text"})", false, true},
                          {"[1,2]", false, true}}) {
        BridgeRig rig;
        EXPECT_EQ(rig.Message(c.envelope), "");
        EXPECT_EQ(rig.Platform.HttpClient.Requests().size(), c.replied ? 1u : 0u) << c.envelope;
        EXPECT_EQ(rig.Platform.Log_.Lines().size(), c.logged ? 1u : 0u) << c.envelope;
        EXPECT_EQ(rig.Platform.Application.QuitCount, 0) << c.envelope;
    }
}

TEST_F(BridgeRequests, ExtraParametersBehindTheEnvelopeAreIgnored) {
    const Json envelope = {{"method", "barcode"}, {"parameters", {{"x", 1}}}};
    EXPECT_EQ(rig.Viewer.Request(rig.Code(), {envelope.dump(), "extra", "{}"}), "");
    ASSERT_EQ(rig.View.Received.size(), 1u);
    EXPECT_EQ(rig.View.Received[0].second, (Json{{"x", 1}}));
}

TEST(BridgeOrigin, OnlyPagesOfTheApplicationReachTheHost) {
    struct Case {
        std::string page;
        bool reaches;
    };
    for (const Case& c : {Case{base + "/deep/page.html?q=1#top", true},
                          {"HTTP://127.0.0.1:8123/", true},
                          {"http://127.0.0.1:8124/", false},
                          {"https://127.0.0.1:8123/", false},
                          {"http://127.0.0.1:8123.example.com/", false},
                          {"http://127.0.0.1:8123@example.com/", false},
                          {"about:blank", false},
                          {"", false}}) {
        BridgeRig rig;
        // As after a redirect: the viewer shows the page whatever the navigation check said.
        rig.Viewer.CompleteDocument(c.page);
        EXPECT_EQ(rig.Viewer.Request("internal_sessionId", {"s"}), "");
        EXPECT_EQ(rig.Message("barcode", Json::object()), "");
        EXPECT_EQ(rig.View.SessionId().empty(), !c.reaches) << c.page;
        EXPECT_EQ(rig.View.Received.size(), c.reaches ? 1u : 0u) << c.page;
        EXPECT_EQ(rig.Platform.HttpClient.Requests().size(), c.reaches ? 1u : 0u) << c.page;
    }
}

TEST_F(BridgeRequests, AFaultyMessageIsLoggedOnceWithoutItsPayloadAndTheNextOneWorks) {
    EXPECT_EQ(rig.Message("internal_windowChanged", {{"value", "secret-payload-text"}}), "");
    const auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("internal_windowChanged"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("not a boolean"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("secret-payload-text"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find('\n'), std::string::npos);

    settingRead();
    EXPECT_EQ(posts().size(), 1u);
    EXPECT_EQ(log().size(), 1u);
    EXPECT_EQ(rig.Platform.Application.QuitCount, 0);
}

TEST_F(BridgeRequests, AFailingSubclassIsLoggedInOneLineWhateverTheNameHolds) {
    rig.View.ReceivedFailure = "scanner busy";
    EXPECT_EQ(rig.Message("scan\nforged line", Json::object()), "");
    const auto lines = log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("scan forged line"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("scanner busy"), std::string::npos) << lines[0];
}

} // namespace
