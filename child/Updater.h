#pragma once
// The download worker: fetches one file over HTTP into a given place on a thread of its own,
// unpacks it there when it is a ZIP archive, and reports progress and outcome through
// properties that its creator polls. Each download uses a new worker, started once.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/Http.h"

namespace VelmoraBundle {

class Updater {
public:
    // Stores both only when the URL is not empty and the path is present; a worker without
    // them ends at once with Result false.
    Updater(platform::HttpClient& client, const std::string& url,
            const std::optional<std::filesystem::path>& path);
    // Stops waiting, joins the thread and releases the connection, after which no event of the
    // download reaches this worker.
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Runs the download on the worker thread. Called once.
    void Start();
    // True from Start until the outcome is final.
    bool Running() const { return running; }

    // Unpacks `path` into its folder and deletes it. Raises IOError when it is not a ZIP
    // archive, holds an entry that would land outside the folder, or cannot be deleted.
    void Extract();

    // Handlers of the connection's events, raised on a thread of the HTTP client.
    void onFileReceived(int status);
    void onReceivingProgress(std::int64_t received, std::int64_t total);
    void onDownloadFailed(const std::string& message);

    std::string url;
    std::optional<std::filesystem::path> path;
    std::unique_ptr<platform::HttpConnection> socket;
    // Set once the file has been delivered and processed.
    std::atomic<bool> fileWasReceived{false};
    // Bytes received over the announced total, times 100. Stays 0 while the total is unknown
    // and becomes 100 once the whole file is in.
    std::atomic<double> PercentComplete{0};
    // True when the download ended with HTTP status 200. Final once Running is false.
    std::atomic<bool> Result{false};
    // Whether the file is unpacked as soon as it arrives. Off, the file is left in place for
    // the creator to check before it calls Extract. Set before Start.
    bool ExtractOnReceive = true;

private:
    void onRun();

    platform::HttpClient& client;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> downloadFailed{false};
    std::atomic<bool> stopRequested{false};
};

} // namespace VelmoraBundle
