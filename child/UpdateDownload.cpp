#include "child/UpdateDownload.h"

#include <chrono>
#include <thread>

namespace VelmoraBundle {

namespace {

constexpr int manifestTimeoutSeconds = 1;
// Between two looks at a running download. The loader thread runs beside the user-interface
// thread, so it waits rather than spinning; it still notices a cancelled start at once.
constexpr auto progressPause = std::chrono::milliseconds(20);

} // namespace

std::optional<ManifestRelease> FetchManifestRelease(platform::HttpClient& client,
                                                    const std::string& manifestURL,
                                                    const std::string& sectionName) {
    std::string body;
    {
        auto connection = client.CreateConnection();
        body = connection->Send("GET", manifestURL, manifestTimeoutSeconds);
    }
    if (body.empty()) {
        return std::nullopt;
    }
    return ReadManifestRelease(body, sectionName);
}

bool ProgressReports::Due(double percent, Clock::time_point now) {
    if (last && (*last == percent || now - lastTime < interval)) {
        return false;
    }
    last = percent;
    lastTime = now;
    return true;
}

void RunDownload(Updater& worker, const std::function<void(std::optional<double> percent)>& waiting) {
    ProgressReports reports;
    worker.Start();
    while (worker.Running()) {
        const double percent = worker.PercentComplete.load();
        waiting(reports.Due(percent, ProgressReports::Clock::now()) ? std::optional<double>(percent)
                                                                    : std::nullopt);
        std::this_thread::sleep_for(progressPause);
    }
}

} // namespace VelmoraBundle
