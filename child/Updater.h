#pragma once
// The download worker: fetches one file over HTTP into a given place on a thread of its own and
// reports progress and outcome through properties that its creator polls. It only downloads:
// what the file is, and whether it is unpacked, is its creator's business. Each download uses a
// new worker, started once.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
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
    // Cancels, joins the thread and releases the connection, after which no event of the
    // download reaches this worker.
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // Runs the download on the worker thread. Called once.
    void Start();
    // True from Start until the outcome is final.
    bool Running() const { return running; }
    // Stops the download at once from any thread: the worker ends soon after with Result false
    // and the partial file removed.
    void Cancel() { stopRequested = true; }

    // Handlers of the connection's events, raised on a thread of the HTTP client.
    void onFileReceived(int status);
    void onReceivingProgress(std::int64_t received, std::int64_t total);
    void onDownloadFailed(const std::string& message);

    std::string url;
    std::optional<std::filesystem::path> path;
    std::unique_ptr<platform::HttpConnection> socket;
    // A body larger than this fails the download (0 admits only an empty one; none: no bound).
    // Set before Start.
    std::optional<std::int64_t> MaximumBytes;
    // The longest the whole download may take; none: no bound. Set before Start.
    std::optional<std::chrono::milliseconds> Deadline;
    // Continues the bytes already in path (a Range request; Result is then true for a 206 too)
    // and keeps what arrived when the download fails or is cancelled. Set before Start.
    bool Resumable = false;
    // Set once the whole file has been delivered.
    std::atomic<bool> fileWasReceived{false};
    // Bytes received over the announced total, times 100. Stays 0 while the total is unknown
    // and becomes 100 once the whole file is in.
    std::atomic<double> PercentComplete{0};
    // True when the download ended with HTTP status 200 (or 206 for a resumed one). Final once
    // Running is false.
    std::atomic<bool> Result{false};
    // Why the download ended without a file (refused, too large, past its deadline); empty when
    // it did not fail that way. Final once Running is false.
    std::string FailureMessage() const;

private:
    void onRun();

    platform::HttpClient& client;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> downloadFailed{false};
    std::atomic<bool> stopRequested{false};
    mutable std::mutex failureMutex;
    std::string failureMessage;
};

} // namespace VelmoraBundle
