// Updates found while the window is open: the manifest is checked again every
// Project().UpdateCheckHours, and a newer child is downloaded and checked on a thread of its own
// without touching the page or the loading state. The page hears of it through the bridge
// messages "internal_updateProgress" and "internal_updateReady", the subclass through
// UpdateProgress and UpdateReady; the next start installs it from the saved download.
#include <algorithm>
#include <climits>
#include <cmath>

#include "child/ApplicationFolder.h"
#include "child/Installer.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

// Thrown from the download's progress report once the view closes; ends the check.
struct UpdateCheckCancelled {};

} // namespace

void View::updateCheckStart() {
    if (isRemote || mProject.UpdateURL.empty() || !mProject.UpdateCheckHours ||
        *mProject.UpdateCheckHours <= 0) {
        return;
    }
    const double milliseconds = std::min(*mProject.UpdateCheckHours * 3600.0 * 1000.0, double{INT_MAX});
    timerUpdateCheck =
        platform.App().CreateTimer(std::max(1, static_cast<int>(milliseconds)), [this] { onUpdateCheck(); });
    timerUpdateCheck->SetRepeating(true);
}

void View::onUpdateCheck() {
    if (updateChecking || loaderCancelled) {
        return; // the last check still runs, a long download perhaps
    }
    if (updateChecker.joinable()) {
        updateChecker.join();
    }
    updateChecking = true;
    updateChecker = std::thread([this] {
        updateCheckRun();
        updateChecking = false;
    });
}

void View::updateCheckPost(std::function<void(View&)> action) {
    platform.App().Post([queue = loaderQueue, action = std::move(action)] {
        View* owner = nullptr;
        {
            std::lock_guard lock(queue->mutex);
            owner = queue->owner;
        }
        if (owner && !owner->loaderCancelled) {
            action(*owner);
        }
    });
}

void View::updateCheckRun() {
    try {
        Installer installer = applicationInstaller();
        installer.StatementSource = [this, &installer](const std::string& url) {
            return applicationReleaseStatement(installer, url);
        };
        // Whole percents only: each report is a message to the page.
        int reported = -1;
        installer.Waiting = [this, &reported](std::optional<double> value) {
            if (loaderCancelled) {
                throw UpdateCheckCancelled{};
            }
            if (!value) {
                return; // no new figure to tell
            }
            const double percent = *value;
            const int whole = static_cast<int>(std::floor(percent));
            if (whole != reported) {
                reported = whole;
                updateCheckPost([percent](View& view) {
                    view.UpdateProgress(percent);
                    view.SendMessage("internal_updateProgress", Json{{"percent", percent}});
                });
            }
        };
        const std::int64_t installed = ApplicationVersion(*dataPath / "application");
        const std::optional<std::int64_t> ready = installer.DownloadUpdateAhead(installed);
        if (ready && *ready != updateReadyVersion) {
            updateReadyVersion = *ready;
            platform.Log().Notice("Child application version " + std::to_string(*ready) +
                                  " is downloaded; the next start installs it.");
            updateCheckPost([version = *ready](View& view) {
                view.UpdateReady(version);
                view.SendMessage("internal_updateReady", Json{{"version", version}});
            });
        }
    } catch (...) {
        // A check that fails, or a view that closes, leaves the next check or start to try.
    }
}

} // namespace VelmoraBundle
