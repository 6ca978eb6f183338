// The loader thread and the user-interface side of its updates.
#include <charconv>
#include <exception>
#include <string>
#include <thread>
#include <type_traits>

#include "common/JsonAccess.h"
#include "platform/Guard.h"
#include "view/View.h"
#include "view/WindowPlacement.h"

namespace VelmoraBundle {

namespace {

// Thrown at a yield once the loader was cancelled; ends the thread without a report.
struct LoaderCancellation {};

constexpr int heartbeatPeriodMilliseconds = 10000;
constexpr std::int64_t noSavedPosition = -1;
constexpr double noProgressValue = -1.0;

// A stored setting as an integer: numbers truncated, booleans 0 or 1, text by its leading digits
// (0 when it has none).
std::int64_t settingInteger(const SettingValue& value, std::int64_t fallback) {
    return std::visit(
        [fallback](const auto& held) -> std::int64_t {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::int64_t>) {
                return held;
            } else if constexpr (std::is_same_v<T, double>) {
                return static_cast<std::int64_t>(held);
            } else if constexpr (std::is_same_v<T, bool>) {
                return held ? 1 : 0;
            } else if constexpr (std::is_same_v<T, std::string>) {
                const char* begin = held.data();
                while (begin != held.data() + held.size() && (*begin == ' ' || *begin == '\t')) {
                    ++begin;
                }
                std::int64_t number = 0;
                std::from_chars(begin, held.data() + held.size(), number);
                return number;
            } else {
                return fallback;
            }
        },
        value);
}

} // namespace

void View::onLoaderRun() {
    try {
        databaseConnect();
        loaderYield();
        loaderPost({{"state", static_cast<int>(LoadStates::Initializing)}});
        if (!mProject.ApplicationURL.empty()) {
            // URL was set to the application URL in Open, before this thread started.
            isRemote = true;
        } else {
            loaderPost({{"state", static_cast<int>(LoadStates::Initializing)}});
            applicationLoadConfig();
            loaderYield();
            loaderPost({{"state", static_cast<int>(LoadStates::Updating)}});
            selfUpdateIfNeeded();
            applicationUpdateIfNeeded();
            loaderYield();
            loaderPost({{"state", static_cast<int>(LoadStates::Copying)}});
            applicationCopyIfNeeded();
            loaderYield();
            loaderPost({{"state", static_cast<int>(LoadStates::Launching)}});
            applicationLaunch();
            loaderYield();
        }
        // The queue's lock publishes what the loader wrote before this update is read.
        loaderPost({{"state", static_cast<int>(LoadStates::Complete)}});
    } catch (const LoaderCancellation&) {
        // The view is closing or gone; nobody waits for the rest.
    } catch (...) {
        if (loaderCancelled) {
            return;
        }
        const std::exception_ptr failure = std::current_exception();
        try {
            platform.App().Post([failure] { platform::ReportUnhandledFailure(failure); });
        } catch (...) {
            // Nothing may escape the thread; without a queue there is nobody left to tell.
        }
    }
}

void View::loaderPost(const Json& update) {
    bool deliver = false;
    {
        std::lock_guard lock(loaderQueue->mutex);
        loaderQueue->pending.push_back(update);
        deliver = !loaderQueue->scheduled;
        loaderQueue->scheduled = true;
    }
    if (!deliver) {
        return; // the delivery already waiting takes this update along
    }
    platform.App().Post([queue = loaderQueue] {
        std::vector<Json> batch;
        View* owner = nullptr;
        {
            std::lock_guard lock(queue->mutex);
            batch.swap(queue->pending);
            queue->scheduled = false;
            owner = queue->owner;
        }
        if (owner && !owner->loaderCancelled) {
            owner->onLoaderMessage(batch);
        }
    });
}

void View::loaderYield() {
    std::this_thread::yield();
    if (loaderCancelled) {
        throw LoaderCancellation{};
    }
}

// localURL and keyPin: the child's URL and the pin of its key; empty for a remote application.
platform::HtmlViewerOptions View::viewerOptions(const std::string& localURL,
                                                const std::string& keyPin) const {
    platform::HtmlViewerOptions options;
    if (dataPath) {
        options.DataFolder = *dataPath / "viewer";
    }
    options.DeveloperTools = mProject.DeveloperTools;
    options.LocalApplicationURL = localURL;
    options.LocalApplicationKeyPin = keyPin;
    return options;
}

void View::loaderWarmViewer() {
    // Through the loader's own updates, so that it comes before the final one.
    loaderPost({{"warmViewer", URL}});
}

void View::onWarmViewer(const std::string& url) {
    if (view || isClosing || (warmViewer && warmViewerURL == url)) {
        return;
    }
    // A child launched again (the version before a failed one) has a new URL: the web process
    // learns the application's folder when it starts, so a viewer warmed for another goes.
    warmViewer = platform.CreateViewer(*window, viewerOptions(url, {}));
    warmViewerURL = url;
    warmViewer->SetApplicationURL(url);
    warmViewer->WarmUp();
}

void View::onLoaderMessage(const std::vector<Json>& updates) {
    for (const Json& update : updates) {
        if (json::Has(update, "warmViewer")) {
            onWarmViewer(update["warmViewer"].get<std::string>());
            continue;
        }
        const auto state = static_cast<LoadStates>(json::Member(update, "state").get<int>());
        if (state != LoadStates::Complete) {
            mState = state;
            mStateValue = json::Has(update, "value") ? update["value"].get<double>() : noProgressValue;
            LoadStatusChanged();
            continue;
        }

        mState = LoadStates::BuildingView;
        LoadStatusChanged();

        const platform::HtmlViewerOptions options =
            isRemote ? viewerOptions({}, {}) : viewerOptions(URL, applicationPublicKeyPin);
        if (warmViewer) {
            view = std::move(warmViewer);
            view->SetLocalApplicationKeyPin(options.LocalApplicationKeyPin);
        } else {
            view = platform.CreateViewer(*window, options);
        }
        view->SetUserAgent(UserAgent);
        view->SetEvents(this);
        view->AddToWindow();
        view->SetLocks(true, true, false, false);
        view->SetBounds(0, 0, window->Width(), window->Height());
        view->SetLocks(true, true, true, true);
        PositionViewer(*view);
        zoomRestore(*view);
        view->SetApplicationURL(URL);
        view->LoadURL(URL);

        timerHeartbeat = platform.App().CreateTimer(heartbeatPeriodMilliseconds, [this] { onHeartbeat(); });
        if (mHeartbeatEnabled) {
            timerHeartbeat->SetRepeating(true);
        }
        updateCheckStart();

        // Where the window system alone places windows (Wayland), a position means nothing.
        const bool placeable = window->Placeable();
        const std::int64_t left = placeable
                                      ? settingInteger(SettingRead("left", noSavedPosition), noSavedPosition)
                                      : noSavedPosition;
        const std::int64_t top = placeable
                                     ? settingInteger(SettingRead("top", noSavedPosition), noSavedPosition)
                                     : noSavedPosition;
        const std::int64_t currentWidth = window->Width();
        const std::int64_t currentHeight = window->Height();
        const std::int64_t width = settingInteger(SettingRead("width", currentWidth), currentWidth);
        const std::int64_t height = settingInteger(SettingRead("height", currentHeight), currentHeight);
        if (left >= 0 || top >= 0) {
            const WindowPosition remembered{left >= 0 ? static_cast<int>(left) : window->Left(),
                                            top >= 0 ? static_cast<int>(top) : window->Top()};
            const auto placed = PlaceOnMonitors(remembered, static_cast<int>(width), static_cast<int>(height),
                                                window->MonitorWorkAreas());
            window->SetPosition(placed.Left, placed.Top);
        }
        window->SetSize(static_cast<int>(width), static_cast<int>(height));

        isOpening = false;
        mState = LoadStates::Complete;
        LoadStatusChanged();
    }
}

} // namespace VelmoraBundle
