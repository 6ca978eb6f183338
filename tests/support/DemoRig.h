/*
 * Builds the window under test directly on fakes, and turns its dealings with the outside into
 * plain containers that a test can fill or read. The fixture owns the scratch folder, platform,
 * controls and app, and collects unhandled failures as text. A test calls open() first; the
 * helpers for the header and logo then look up controls of that window.
 */
#pragma once
// The demo's main window on the fake platform, with its protected handlers opened to the test,
// its settings in a map and its outbound messages captured.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Guard.h"
#include "platform/fake/FakeControls.h"
#include "platform/fake/FakePlatform.h"
#include "shell/App.h"
#include "shell/windowMain.h"
#include "support/ScratchFolder.h"

namespace VelmoraBundle::test {

// The using-declarations make the inherited handlers public, so a test can call them as the
// platform or page would.
class DemoWindow : public windowMain {
public:
    using windowMain::windowMain;

    std::map<std::string, SettingValue> Settings;
    std::vector<std::pair<std::string, Json>> Sent;

    SettingValue SettingRead(const std::string& name, const SettingValue& defaultValue) override {
        // A missing setting yields the default without storing it, so Settings holds only what the
        // test or the window wrote.
        const auto found = Settings.find(name);
        return found == Settings.end() ? defaultValue : found->second;
    }
    void SettingWrite(const std::string& name, const SettingValue& value) override { Settings[name] = value; }
    void SendMessage(const std::string& name, const Json& data) override { Sent.emplace_back(name, data); }

    using windowMain::CancelClosing;
    using windowMain::HashtagChanged;
    using windowMain::HeartbeatFailed;
    using windowMain::LinkPressed;
    using windowMain::LoadStatusChanged;
    using windowMain::MessageReceived;
    using windowMain::Opening;
    using windowMain::Ready;

    // Sets the two fields directly, without going through LoadStatusChanged.
    void SetLoadingState(LoadStates state, double value) {
        mState = state;
        mStateValue = value;
    }
    bool HostViewClosing() const { return View::isClosing; }
    void DeliverLoaderUpdates(const std::vector<Json>& updates) { onLoaderMessage(updates); }
};

struct DemoFixture : ::testing::Test {
    ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
    fake::FakeControls controls;
    // The factory hands App an empty view; the window under test comes from open() instead.
    App app{platform, [](platform::Platform&) { return std::unique_ptr<View>(); }};
    std::unique_ptr<DemoWindow> window;
    std::vector<std::string> failures;

    DemoFixture() {
        // The handler captures the fixture, so the destructor has to take it out again.
        platform::SetUnhandledFailureHandler(
            [this](std::exception_ptr failure) { failures.push_back(platform::FailureText(failure)); });
    }
    ~DemoFixture() override {
        // The window goes while the handler is still installed, so a failure reported during its
        // destruction still lands in failures, and while the platform and controls it was built on
        // still exist.
        window.reset();
        platform::SetUnhandledFailureHandler(nullptr);
    }

    // Builds the main window and runs its Opening (without starting the loader).
    DemoWindow& open() {
        window = std::make_unique<DemoWindow>(platform, controls);
        window->Opening();
        return *window;
    }
    fake::FakeWindow& mainWindow() { return *platform.LastWindow; }
    // Goes through window, so open() must have run.
    fake::FakeControlState& header() { return *controls.Find(&window->Window(), "rectangle"); }
    fake::FakeControlState& logo() { return *controls.Find(&window->Window(), "canvas"); }
};

} // namespace VelmoraBundle::test
