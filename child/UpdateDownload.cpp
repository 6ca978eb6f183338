#include "child/UpdateDownload.h"

#include <chrono>
#include <thread>

namespace VelmoraBundle {

namespace {

constexpr int manifestTimeoutSeconds = 1;
// Between two progress reports while an update downloads. The loader thread runs beside the
// user-interface thread, so it waits rather than spinning and flooding that thread with updates.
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

void RunDownload(Updater& worker, const std::function<void(double percent)>& waiting) {
    worker.Start();
    while (worker.Running()) {
        waiting(worker.PercentComplete.load());
        std::this_thread::sleep_for(progressPause);
    }
}

} // namespace VelmoraBundle
