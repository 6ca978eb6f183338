#pragma once
// The steps that the child application's update and the host's own update share: reading the
// release that the update manifest announces, and running a download worker to its end.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "child/Manifest.h"
#include "child/Updater.h"
#include "platform/Http.h"

namespace VelmoraBundle {

// The release in the named section of the manifest at manifestURL, fetched with a short
// time-out so that an unreachable server does not hold up loading. Nothing when the server
// answers with an empty body. Raises what the request or ReadManifestRelease raises.
std::optional<ManifestRelease> FetchManifestRelease(platform::HttpClient& client,
                                                    const std::string& manifestURL,
                                                    const std::string& sectionName);

// Which progress readings are worth passing on: a changed value, at most one an interval (about
// ten a second), so that a download that crawls does not flood the user-interface thread.
class ProgressReports {
public:
    using Clock = std::chrono::steady_clock;
    explicit ProgressReports(Clock::duration interval = std::chrono::milliseconds(100))
        : interval(interval) {}
    // Whether the reading taken at `now` is to be reported; one that is, is remembered.
    bool Due(double percent, Clock::time_point now);

private:
    Clock::duration interval;
    std::optional<double> last;
    Clock::time_point lastTime;
};

// Starts the worker and calls waiting, with a short pause after each call, until the worker
// ends: with its progress in percent when that is worth reporting (ProgressReports), without
// one otherwise. What waiting raises (a cancelled loader) ends the wait.
void RunDownload(Updater& worker, const std::function<void(std::optional<double> percent)>& waiting);

} // namespace VelmoraBundle
