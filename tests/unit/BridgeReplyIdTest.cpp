// Replies echo the "id" of the request they answer, so that the page can pair them.
#include <gtest/gtest.h>

#include "support/BridgeRig.h"

using namespace VelmoraBundle;
using test::BridgeRig;

namespace {

Json lastEnvelope(BridgeRig& rig) {
    const auto posts = rig.Platform.HttpClient.Requests();
    EXPECT_FALSE(posts.empty());
    return posts.empty() ? Json() : Json::parse(posts.back().Content);
}

TEST(BridgeReplyId, EveryReplyEchoesTheRequestsIdAndOnlyThen) {
    struct Case {
        const char* what;
        Json envelope;
        const char* replyName;
    };
    const Json setting = {{"name", "theme"}, {"value", "dark"}};
    const Case cases[] = {
        {"text id",
         {{"method", "internal_settingRead"}, {"parameters", setting}, {"id", "p-7"}},
         "internal_settingRead"},
        {"number id",
         {{"method", "internal_settingRead"}, {"parameters", setting}, {"id", 12}},
         "internal_settingRead"},
        {"no id", {{"method", "internal_settingRead"}, {"parameters", setting}}, "internal_settingRead"},
        {"dialog",
         {{"method", "internal_messageDialog"}, {"parameters", {{"id", "d-1"}}}, {"id", "p-8"}},
         "internal_messageDialog"},
        {"unreadable path",
         {{"method", "internal_fileRead"}, {"parameters", {{"path", "/nonexistent/x"}}}, {"id", "p-9"}},
         "internal_fileRead"},
    };
    for (const Case& item : cases) {
        BridgeRig rig;
        rig.Message(item.envelope.dump());
        const Json sent = lastEnvelope(rig);
        EXPECT_EQ(sent.value("name", ""), item.replyName) << item.what;
        if (item.envelope.contains("id")) {
            EXPECT_EQ(sent.at("id"), item.envelope.at("id")) << item.what;
        } else {
            EXPECT_FALSE(sent.contains("id")) << item.what;
        }
    }
}

TEST(BridgeReplyId, AMessageTheHostSendsByItselfCarriesNoId) {
    BridgeRig rig;
    rig.Message(Json{
        {"method", "internal_settingRead"}, {"parameters", {{"name", "a"}, {"value", "b"}}}, {"id", "p-1"}}
                    .dump());
    rig.View.SendMessage("barcode", {{"result", false}});
    EXPECT_FALSE(lastEnvelope(rig).contains("id"));
}

} // namespace
