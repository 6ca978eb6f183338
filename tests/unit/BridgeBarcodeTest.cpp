// The demo window's scanner through the whole bridge: the page's "barcode" message starts a scan,
// and its outcome reaches the child as a signed post.
#include <gtest/gtest.h>

#include "platform/fake/FakeControls.h"
#include "platform/fake/FakePlatform.h"
#include "shell/App.h"
#include "shell/windowMain.h"
#include "support/ScratchFolder.h"
#include "totp/AuthCode.h"

using namespace VelmoraBundle;

namespace {

constexpr const char* childURL = "http://127.0.0.1:8123";

class ScanningWindow : public windowMain {
public:
    using windowMain::windowMain;
    // What the host view does once the window has opened and the child answers.
    void Connect(platform::HtmlViewer& viewer, platform::Clock& clock) {
        Opening();
        totpInstance.Secret = Project().BundleID;
        totpInstance.SetClock([&clock] { return clock.Now(); });
        URL = childURL;
        viewer.SetEvents(this);
    }
    void Disconnect(platform::HtmlViewer& viewer) { viewer.SetEvents(nullptr); }
};

TEST(BridgeBarcode, APagesRequestStartsTheScanAndItsOutcomesArePosted) {
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
    fake::FakeControls controls;
    App app{platform, [](platform::Platform&) { return std::unique_ptr<View>(); }};
    ScanningWindow window(platform, controls);
    fake::FakeHtmlViewer viewer{{}};
    window.Connect(viewer, platform.Clock);
    viewer.Navigate(std::string(childURL) + "/index.html");

    TOTP page{window.Project().BundleID};
    const std::string code = AuthCodeEncode(page.Generate(platform.Clock.Now()));
    EXPECT_EQ(viewer.Request(code, {R"({"method":"BARCODE","parameters":{}})"}), "");
    ASSERT_TRUE(controls.LastScanner);
    EXPECT_EQ(controls.LastScanner->Starts, 1);

    controls.LastScanner->Complete("4006381333931");
    controls.LastScanner->Cancel();
    const auto sent = platform.HttpClient.Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].URL, std::string(childURL) + "/velmorabundle/");
    EXPECT_EQ(sent[0].Headers.at("Bundle-Auth"), code);
    EXPECT_EQ(sent[0].Content, R"({"name":"barcode","data":{"result":true,"value":"4006381333931"}})");
    EXPECT_EQ(sent[1].Content, R"({"name":"barcode","data":{"result":false}})");
    window.Disconnect(viewer);
}

} // namespace
