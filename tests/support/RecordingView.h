#pragma once
// A host view for tests: records the events it raises to its subclass, keeps its settings in a
// map, captures outbound messages and opens a few internals to the test.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Guard.h"
#include "platform/fake/FakePlatform.h"
#include "support/ScratchFolder.h"
#include "view/View.h"

namespace VelmoraBundle::test {

class RecordingView : public View {
public:
    using View::View;

    struct StateChange {
        LoadStates State;
        double Value;
        bool operator==(const StateChange&) const = default;
    };

    // Events seen.
    std::vector<StateChange> States;
    std::vector<std::string> Links;
    std::vector<std::string> Hashtags;
    // PageProcessEnded: the reason, and whether the view reloaded the page.
    std::vector<std::pair<std::string, bool>> PageEnds;
    // Opened: the URLs and the paths of each.
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> OpenedItems;
    int ReadyCount = 0;
    int CancelClosingCalls = 0;
    int ClosingCalls = 0;
    bool RefuseClose = false;

    // The settings store, and every write in order.
    std::map<std::string, SettingValue> Settings;
    std::vector<std::string> Writes;
    // Bridge messages sent to the application.
    std::vector<std::pair<std::string, Json>> Sent;

    SettingValue SettingRead(const std::string& name, const SettingValue& defaultValue) override {
        const auto found = Settings.find(name);
        return found == Settings.end() ? defaultValue : found->second;
    }
    void SettingWrite(const std::string& name, const SettingValue& value) override {
        Settings[name] = value;
        Writes.push_back(name);
    }
    void SendMessage(const std::string& name, const Json& data) override { Sent.emplace_back(name, data); }

    using View::loaderPost;
    using View::onLoaderMessage;
    using View::onWindowCancelClosing;

    bool Remote() const { return isRemote; }
    const std::string& PageURL() const { return URL; }
    void SetProcessId(std::int64_t id) { processId = id; }
    platform::Timer* HeartbeatTimer() const { return timerHeartbeat.get(); }
    bool ViewerBuilt() const { return view != nullptr; }
    void CancelLoader() { loaderCancelled = true; }
    void JoinLoader() {
        if (loader.joinable()) {
            loader.join();
        }
    }

protected:
    void LoadStatusChanged() override { States.push_back({LoadingState(), LoadingStateValue()}); }
    void LinkPressed(const std::string& url) override { Links.push_back(url); }
    void HashtagChanged(const std::string& fragment) override { Hashtags.push_back(fragment); }
    void Ready() override { ++ReadyCount; }
    void Opened(const std::vector<std::string>& urls, const std::vector<std::string>& paths) override {
        OpenedItems.emplace_back(urls, paths);
    }
    void PageProcessEnded(const std::string& reason, bool reloading) override {
        PageEnds.emplace_back(reason, reloading);
    }
    bool CancelClosing(bool) override {
        ++CancelClosingCalls;
        return RefuseClose;
    }
    void Closing() override { ++ClosingCalls; }
};

// A fake platform in a scratch folder, with the unhandled failures collected.
struct ViewFixture : ::testing::Test {
    ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
    std::vector<std::string> failures;

    ViewFixture() {
        platform::SetUnhandledFailureHandler(
            [this](std::exception_ptr failure) { failures.push_back(platform::FailureText(failure)); });
    }
    ~ViewFixture() override { platform::SetUnhandledFailureHandler(nullptr); }

    // Opens the view on a remote application URL and runs the user-interface side until loaded.
    void loadRemote(RecordingView& view, const std::string& url = "http://127.0.0.1:4000") {
        view.Project().ApplicationURL = url;
        view.Open();
        ASSERT_TRUE(
            platform.Application.RunUntil([&] { return view.LoadingState() == View::LoadStates::Complete; }));
    }
};

} // namespace VelmoraBundle::test
