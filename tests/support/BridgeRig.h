#pragma once
// A host view on the fake platform whose page is loaded from the child application, with a page
// side that signs its requests as the page library does. Feeding a bridge message takes one call.
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake/FakePlatform.h"
#include "tests/support/ScratchFolder.h"
#include "totp/AuthCode.h"
#include "totp/TOTP.h"
#include "view/View.h"

namespace VelmoraBundle::test {

// Exposes the bridge's state and records what reaches the subclass.
class BridgeView : public View {
public:
    explicit BridgeView(platform::Platform& platform) : View(platform) {}

    void Prepare(const std::string& bundleId, const std::string& url, platform::Clock& clock) {
        totpInstance.Secret = bundleId;
        totpInstance.SetClock([&clock] { return clock.Now(); });
        URL = url;
    }
    // As a child that takes a file's content as a reply's raw body answers.
    void TakeBytes(bool takes) { applicationTakesBytes = takes; }
    std::filesystem::path ResolveForTest(const std::string& path) { return *parseLocalPath(path); }
    // The reply of the defined read, as a child that takes only JSON gets it.
    Json ReadForTest(const std::string& path) { return localFiles().Read(path); }
    void Attach(platform::HtmlViewer& viewer) { viewer.SetEvents(this); }
    void Detach(platform::HtmlViewer& viewer) { viewer.SetEvents(nullptr); }
    const std::string& SessionId() const { return sessionId; }
    std::string SystemData() { return getSystemData(); }
    const std::string& Agent() const { return UserAgent; }
    void Dispatch(const std::string& name, const Json& parameters) { handleEvent(name, parameters); }
    // File messages are answered from the file worker: returns once it has sent every reply.
    void WaitForFiles() {
        if (!fileWorker.WaitUntilIdle(std::chrono::seconds(30))) {
            throw std::runtime_error("The file worker did not finish its work.");
        }
    }

    std::vector<std::pair<std::string, Json>> Received;
    // When set, the subclass fails with this text after recording the message.
    std::string ReceivedFailure;
    void MessageReceived(const std::string& name, const Json& parameters) override {
        Received.emplace_back(name, parameters);
        if (!ReceivedFailure.empty()) {
            throw std::runtime_error(ReceivedFailure);
        }
    }

    // When set, the subclass refuses every close.
    bool RefuseClosing = false;
    bool CancelClosing(bool) override { return RefuseClosing; }

    // The store in memory, so that the dispatch is seen going through the overridable methods.
    std::map<std::string, SettingValue> Settings;
    SettingValue SettingRead(const std::string& name, const SettingValue& defaultValue) override {
        const auto found = Settings.find(name);
        return found == Settings.end() ? defaultValue : found->second;
    }
    void SettingWrite(const std::string& name, const SettingValue& value) override { Settings[name] = value; }
};

struct BridgeRig {
    static constexpr const char* BundleId = "com.example.bridgetest";
    static constexpr const char* ApplicationURL = "http://127.0.0.1:8123";

    explicit BridgeRig(const std::string& url = ApplicationURL) {
        View.Prepare(BundleId, url, Platform.Clock);
        View.Attach(Viewer);
        Viewer.Navigate(url + "/index.html");
    }
    ~BridgeRig() { View.Detach(Viewer); }

    // The page's code for the moment, some steps away from it.
    std::string Code(int steps = 0) {
        return AuthCodeEncode(Page.Generate(Platform.Clock.Now() + std::chrono::seconds(30) * steps));
    }
    // Feeds one message and returns once everything it asked for is done, file work included.
    std::string Message(const std::string& envelope) {
        std::string answer = Viewer.Request(Code(), {envelope});
        View.WaitForFiles();
        return answer;
    }
    std::string Message(const std::string& name, const Json& parameters) {
        return Message(Json{{"method", name}, {"parameters", parameters}}.dump());
    }

    ScratchFolder Scratch;
    fake::FakePlatform Platform{Scratch.Path};
    BridgeView View{Platform};
    fake::FakeHtmlViewer Viewer{{}};
    TOTP Page{BundleId};
};

} // namespace VelmoraBundle::test
