// Messages to the child application: one synchronous, signed POST each, failures dropped.
#include <gtest/gtest.h>

#include "support/BridgeRig.h"

using namespace VelmoraBundle;
using test::BridgeRig;

namespace {

struct BridgeOutbound : ::testing::Test {
    BridgeRig rig;
    std::vector<fake::FakeRequest> posts() { return rig.Platform.HttpClient.Requests(); }
};

TEST_F(BridgeOutbound, SendsTheEnvelopeAsOneSignedSynchronousPost) {
    rig.View.SendMessage("barcode", {{"result", true}, {"value", "4006381333931"}});

    const auto sent = posts();
    ASSERT_EQ(sent.size(), 1u);
    const auto& post = sent[0];
    EXPECT_EQ(post.Method, "POST");
    EXPECT_EQ(post.URL, std::string(BridgeRig::ApplicationURL) + "/velmorabundle/");
    EXPECT_FALSE(post.Async);
    EXPECT_EQ(post.TimeoutSeconds, 0);
    EXPECT_TRUE(post.CertificateValidation);
    EXPECT_EQ(post.Headers.at("User-Agent"), rig.View.Agent());
    EXPECT_EQ(post.Headers.at("Bundle-Auth"), rig.Code());
    EXPECT_EQ(post.Headers.count("Bundle-Data"), 0u);
    EXPECT_EQ(post.MimeType, "application/json");
    EXPECT_EQ(post.Content, R"({"name":"barcode","data":{"result":true,"value":"4006381333931"}})");
}

TEST_F(BridgeOutbound, DataIsAlwaysAnObject) {
    rig.View.SendMessage("internal_quit", Json::object());
    rig.View.SendMessage("internal_quit", Json());
    for (const auto& post : posts()) {
        EXPECT_EQ(post.Content, R"({"name":"internal_quit","data":{}})");
    }
}

TEST_F(BridgeOutbound, TheCodeChangesWithTheStepOnly) {
    rig.View.SendMessage("a", Json::object());
    rig.Platform.Clock.Advance(std::chrono::seconds(1));
    rig.View.SendMessage("b", Json::object());
    rig.Platform.Clock.Advance(std::chrono::seconds(30));
    rig.View.SendMessage("c", Json::object());

    const auto sent = posts();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].Headers.at("Bundle-Auth"), sent[1].Headers.at("Bundle-Auth"));
    EXPECT_EQ(sent[2].Headers.at("Bundle-Auth"), rig.Code());
    EXPECT_NE(sent[2].Headers.at("Bundle-Auth"), sent[1].Headers.at("Bundle-Auth"));
}

TEST_F(BridgeOutbound, AChildThatIsGoneOrFailingRaisesNothing) {
    for (const fake::FakeResponse& response :
         {fake::FakeResponse{0, "", true}, fake::FakeResponse{500, "oops"}}) {
        rig.Platform.HttpClient.Responder = [response](const fake::FakeRequest&) { return response; };
        EXPECT_NO_THROW(rig.View.SendMessage("internal_fileRead", {{"result", true}}));
    }
    EXPECT_EQ(posts().size(), 2u);
}

TEST_F(BridgeOutbound, TextThatIsNotUtf8GoesOutReplacedInsteadOfFailing) {
    EXPECT_NO_THROW(
        rig.View.SendMessage("internal_directoryListing", {{"name", std::string("caf\xe9.txt")}}));
    ASSERT_EQ(posts().size(), 1u);
    EXPECT_EQ(Json::parse(posts()[0].Content)["data"]["name"], "caf\xef\xbf\xbd.txt");
}

TEST(BridgeQuitOnClose, OnlyARemoteApplicationIsToldThatTheWindowCloses) {
    for (const std::string applicationURL : {"", "https://app.example.com/start"}) {
        BridgeRig rig;
        rig.View.Project().ApplicationURL = applicationURL;
        rig.View.Quit();
        const auto sent = rig.Platform.HttpClient.Requests();
        ASSERT_EQ(sent.size(), applicationURL.empty() ? 0u : 1u) << applicationURL;
        if (!applicationURL.empty()) {
            EXPECT_EQ(sent[0].URL, std::string(BridgeRig::ApplicationURL) + "/velmorabundle/");
            EXPECT_EQ(sent[0].Content, R"({"name":"internal_quit","data":{}})");
            // The secret of a launch is for the child the host started, never for a site.
            EXPECT_EQ(sent[0].Headers.count("Bundle-Secret"), 0u);
        }
        EXPECT_TRUE(rig.Platform.LastWindow->Closed);
    }
}

} // namespace
