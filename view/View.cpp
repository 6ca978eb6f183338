#include "view/View.h"

#include <stdexcept>

#include "child/ChildProcess.h"
#include "storage/SettingsStore.h"

namespace VelmoraBundle {

namespace {
// The generator's secret until Opening assigns the project's bundle identifier.
constexpr const char* placeholderSecret = "com.velmorabundle.placeholder";
} // namespace

View::View(platform::Platform& platform)
    : platform(platform), window(platform.CreateWindow()),
      settingsStore(std::make_unique<SettingsStore>(platform.Folders(), platform.Log())),
      childProcess(std::make_unique<ChildProcess>(platform.Process(), platform.Http(), platform.Time())),
      totpInstance(placeholderSecret) {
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
    // File work in progress still sends its reply through the view: it ends before anything goes.
    fileWorker.Stop();
    // Normally ShutDown ran while the subclass was still there; this is the last resort.
    shutDownParts();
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
    const bool first = platform.App().ClaimInstance(mProject.BundleID, OpenedWith,
                                                    [this](const std::vector<std::string>& given) {
                                                        if (!isOpening && !isClosing) {
                                                            window->Show(nullptr);
                                                        }
                                                        applicationOpen(given);
                                                    });
    if (!first) {
        platform.App().Quit(0);
        return;
    }
    // The claim holds only where a session bus enforces it (a valid application id, one session):
    // the data folder's lock keeps a second host out of the folder, and off the first one's
    // running child, in every other case too. That host ends at once, touching nothing.
    if (!dataFolderClaim()) {
        platform.Log().Warning("Another host of " + mProject.BundleID +
                               " is using its data folder; this one ends.");
        platform.App().Quit(0);
        return;
    }
    applicationOpen(OpenedWith);
    if (!mProject.ApplicationURL.empty()) {
        URL = mProject.ApplicationURL;
    }
    loader = std::thread([this] { onLoaderRun(); });
}

void View::Quit() {
    window->Close();
}

void View::Terminate() {
    if (isShutDown) {
        return;
    }
    if (!isClosing) {
        isClosing = true;
        if (!mProject.ApplicationURL.empty()) {
            SendMessage("internal_quit", Json::object());
        }
    }
    // The platform's close runs Closing, which ends in ShutDown; CancelClosing passes at once.
    window->Close();
    ShutDown(quitStatus);
}

void View::ShutDown(int status) {
    shutDownParts();
    platform.App().Quit(status);
}

void View::shutDownParts() {
    if (isShutDown) {
        return;
    }
    isShutDown = true;
    isClosing = true;
    // A file reply in progress goes out before the child is stopped; queued ones are dropped.
    fileWorker.Stop();
    // The loader stops at its next yield, and its later updates are dropped, so no viewer or
    // timer is built for a host that ends.
    loaderCancelled = true;
    if (timerHeartbeat) {
        timerHeartbeat->SetRepeating(false);
        timerHeartbeat.reset();
    }
    timerUpdateCheck.reset();
    // A background download stops at its next progress report, its partial file kept.
    if (updateChecker.joinable()) {
        updateChecker.join();
    }
    // The child goes first: a launch poll waiting on it then fails at once.
    if (!isRemote) {
        applicationKill();
    }
    if (loader.joinable() && loader.get_id() != std::this_thread::get_id()) {
        loader.join();
        // The loader may have started the child after the first stop.
        if (!isRemote) {
            applicationKill();
        }
    }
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

void View::onWindowSized() {
    if (!isOpening && mProject.RememberSize) {
        SettingWrite("width", static_cast<std::int64_t>(window->Width()));
        SettingWrite("height", static_cast<std::int64_t>(window->Height()));
    }
}

void View::onWindowResized() {
    if (isClosing) {
        return;
    }
    onWindowSized();
    Resized();
}

void View::onWindowResizing() {
    if (isClosing) {
        return;
    }
    onWindowSized();
    Resizing();
}

bool View::onWindowCancelClosing(bool appQuitting) {
    if (isClosing) {
        return false;
    }
    // The page is asked first (its beforeunload handler); only a close it lets go on reaches
    // the subclass.
    if (view && !view->ConfirmClose()) {
        return true;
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
    warmViewer.reset();
    isClosing = true;
    ShutDown(quitStatus);
}

void View::raiseException(const std::string& message) {
    throw std::runtime_error(message);
}

} // namespace VelmoraBundle
