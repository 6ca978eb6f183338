#include "view/View.h"

#include <stdexcept>

#include "storage/SettingsDatabase.h"

namespace VelmoraBundle {

namespace {
// The generator's secret until Opening assigns the project's bundle identifier.
constexpr const char* placeholderSecret = "com.velmorabundle.placeholder";
} // namespace

View::View(platform::Platform& platform)
    : platform(platform), window(platform.CreateWindow()), totpInstance(placeholderSecret) {
    UserAgent = getUserAgent();
    window->Hide();
    resourceFolder = platform.App().ResourcesFolder();
    std::error_code error;
    if (resourceFolder.empty() || !std::filesystem::is_directory(resourceFolder, error)) {
        raiseException("Failed to locate resource directory.");
    }
    window->SetEvents(this);
    loaderQueue->owner = this;
}

View::~View() {
    // The loader may still be waiting on the network or the child; it stops at its next yield.
    loaderCancelled = true;
    if (loader.joinable()) {
        loader.join();
    }
    {
        std::lock_guard lock(loaderQueue->mutex);
        loaderQueue->owner = nullptr;
    }
    if (window) {
        window->SetEvents(nullptr);
    }
    if (view) {
        view->SetEvents(nullptr);
    }
}

void View::Open() {
    Opening();
    totpInstance.Secret = mProject.BundleID;
    // One instance per bundle identifier: a second start hands over to the first and ends before
    // it opens the database or starts a child. The first shows its window once it has one.
    platform.Log().Identify(mProject.BundleID);
    const bool first = platform.App().ClaimInstance(mProject.BundleID, [this] {
        if (!isOpening && !isClosing) {
            window->Show(nullptr);
        }
    });
    if (!first) {
        platform.App().Quit(0);
        return;
    }
    loader = std::thread([this] { onLoaderRun(); });
}

void View::Quit() {
    window->Close();
}

void View::HeartbeatEnabled(bool enabled) {
    mHeartbeatEnabled = enabled;
    if (timerHeartbeat) {
        timerHeartbeat->SetRepeating(enabled);
    }
}

void View::onWindowMoved() {
    if (isClosing) {
        return;
    }
    if (!isOpening && mProject.RememberPosition && window->Placeable()) {
        SettingWrite("left", static_cast<std::int64_t>(window->Left()));
        SettingWrite("top", static_cast<std::int64_t>(window->Top()));
    }
}

void View::onWindowResized() {
    if (isClosing) {
        return;
    }
    if (!isOpening && mProject.RememberSize) {
        SettingWrite("width", static_cast<std::int64_t>(window->Width()));
        SettingWrite("height", static_cast<std::int64_t>(window->Height()));
    }
    Resized();
}

void View::onWindowResizing() {
    if (isClosing) {
        return;
    }
    if (!isOpening && mProject.RememberSize) {
        SettingWrite("width", static_cast<std::int64_t>(window->Width()));
        SettingWrite("height", static_cast<std::int64_t>(window->Height()));
    }
    Resizing();
}

bool View::onWindowCancelClosing(bool appQuitting) {
    if (isClosing) {
        return false;
    }
    if (CancelClosing(appQuitting)) {
        return true;
    }
    isClosing = true;
    if (!mProject.ApplicationURL.empty()) {
        SendMessage("internal_quit", Json::object());
    }
    return false;
}

void View::onWindowClosing() {
    Closing();
    if (view) {
        view->SetEvents(nullptr);
        view->Close();
        view.reset();
    }
    isClosing = true;
    if (!isRemote) {
        applicationKill();
    }
    if (timerHeartbeat) {
        timerHeartbeat->SetRepeating(false);
        timerHeartbeat.reset();
    }
    // The application is quitting: the loader stops at its next yield and its later updates are
    // dropped, so no viewer or timer is built for a closed window.
    loaderCancelled = true;
    platform.App().Quit(quitStatus);
}

void View::raiseException(const std::string& message) {
    throw std::runtime_error(message);
}

} // namespace VelmoraBundle
