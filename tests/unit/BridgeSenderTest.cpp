// Only the application's own top document in the host's own view reaches the bridge: requests
// from a window that a page opened, from a frame inside the page, or from a page the view was led
// away to are dropped before anything is read.
#include <gtest/gtest.h>

#include "support/BridgeRig.h"

using namespace VelmoraBundle;
using test::BridgeRig;
namespace fs = std::filesystem;

namespace {

constexpr const char* page = "http://127.0.0.1:8123/index.html";

// What a page tries once it holds the bridge: announce a session, hand the subclass a message,
// write a file into the home folder.
void tryTheBridge(BridgeRig& rig, const platform::RequestSender& sender) {
    const auto request = [&](const std::string& method, const std::string& parameter) {
        EXPECT_EQ(rig.Viewer.RequestFrom(sender, method, {parameter}), "");
    };
    request("internal_sessionId", "stolen");
    request(rig.Code(), Json{{"method", "probe"}, {"parameters", Json::object()}}.dump());
    request(rig.Code(), Json{{"method", "internal_fileSave"},
                             {"parameters", {{"path", "{home}/pwned.txt"}, {"data", "cHduZWQ="}}}}
                            .dump());
    rig.View.WaitForFiles();
}

TEST(BridgeSender, OnlyTheApplicationsTopDocumentInTheMainViewIsHeard) {
    struct Case {
        const char* from;
        platform::RequestSender sender;
    };
    const Case cases[] = {
        {"a pop-up showing the application's page", {false, true, page}},
        {"a pop-up with a blob: document of another origin",
         {false, true, "blob:http://localhost:8124/5f0c"}},
        {"a pop-up with a data: document", {false, true, "data:text/html,<script>1</script>"}},
        {"a pop-up with a blank document that script wrote into", {false, true, "about:blank"}},
        {"a pop-up with a page of another origin", {false, true, "http://localhost:8124/attack"}},
        {"a frame inside the application's page", {true, false, page}},
        {"a blob: top document", {true, true, "blob:http://127.0.0.1:8123/5f0c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        BridgeRig rig;
        tryTheBridge(rig, c.sender);
        EXPECT_EQ(rig.View.SessionId(), "");
        EXPECT_TRUE(rig.View.Received.empty());
        EXPECT_FALSE(fs::exists(rig.Platform.Folders().Home() / "pwned.txt"));
        EXPECT_TRUE(rig.Platform.HttpClient.Requests().empty());
    }

    // The same requests from the application's top document: announced, received and written.
    BridgeRig rig;
    tryTheBridge(rig, {true, true, page});
    EXPECT_EQ(rig.View.SessionId(), "stolen");
    ASSERT_EQ(rig.View.Received.size(), 1u);
    EXPECT_EQ(rig.View.Received[0].first, "probe");
    EXPECT_TRUE(fs::exists(rig.Platform.Folders().Home() / "pwned.txt"));
}

// The view's own page, once it has been led to another origin, is that origin's: what the viewer
// reports of the sending view decides, not what the application loaded first.
TEST(BridgeSender, TheMainViewAfterItsDocumentMovedToAnotherOriginIsNotHeard) {
    BridgeRig rig;
    rig.Viewer.CompleteDocument("http://localhost:8124/attack");
    EXPECT_EQ(rig.Viewer.Request("internal_sessionId", {"stolen"}), "");
    EXPECT_EQ(rig.Message("probe", Json::object()), "");
    EXPECT_EQ(rig.View.SessionId(), "");
    EXPECT_TRUE(rig.View.Received.empty());
}

} // namespace
