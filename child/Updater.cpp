#include "child/Updater.h"

#include <chrono>
#include <stdexcept>
#include <system_error>

#include "platform/Guard.h"

namespace VelmoraBundle {

namespace {
// The longest time without any data before the download fails.
constexpr int downloadTimeoutSeconds = 60;
} // namespace

Updater::Updater(platform::HttpClient& client, const std::string& url,
                 const std::optional<std::filesystem::path>& path)
    : client(client) {
    if (!url.empty() && path) {
        this->url = url;
        this->path = path;
    }
}

Updater::~Updater() {
    stopRequested = true;
    if (thread.joinable()) {
        thread.join();
    }
    socket.reset();
}

void Updater::Start() {
    if (thread.joinable()) {
        throw std::logic_error("The download worker was started already.");
    }
    running = true;
    thread = std::thread([this] { onRun(); });
}

void Updater::onRun() {
    std::int64_t resumedFrom = 0;
    try {
        if (url.empty() || !path) {
            throw std::invalid_argument("Nothing to download.");
        }
        socket = client.CreateConnection();
        platform::HttpConnection::DownloadEvents events;
        events.ReceivingProgressed = [this](std::int64_t received, std::int64_t total) {
            onReceivingProgress(received, total);
        };
        events.FileReceived = [this](int status) { onFileReceived(status); };
        events.Failed = [this](const std::string& message) { onDownloadFailed(message); };
        events.MaximumBytes = MaximumBytes;
        events.Deadline = Deadline;
        if (Resumable) {
            std::error_code missing;
            const auto saved = std::filesystem::file_size(*path, missing);
            resumedFrom = missing ? 0 : static_cast<std::int64_t>(saved);
            events.ResumeFrom = resumedFrom;
            events.KeepPartial = true;
        }
        socket->Download("GET", url, *path, downloadTimeoutSeconds, std::move(events));
    } catch (...) {
        onDownloadFailed(platform::FailureText(std::current_exception()));
        Result = false;
        running = false;
        return;
    }
    // The client ends every download with one of its events: the file, or a failure (refused,
    // no data within the time-out, the client shutting down).
    while (!fileWasReceived && !downloadFailed && !stopRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::yield();
    }
    const int status = fileWasReceived ? socket->HTTPStatusCode() : 0;
    Result = !stopRequested && (status == 200 || (resumedFrom > 0 && status == 206));
    if (stopRequested) {
        // Releasing the connection stops the transfer and removes what it wrote, unless that is
        // to be continued.
        socket.reset();
        if (!Resumable) {
            std::error_code ignored;
            std::filesystem::remove(*path, ignored);
        }
    }
    running = false;
}

void Updater::onFileReceived(int /*status*/) {
    PercentComplete = 100;
    fileWasReceived = true;
}

void Updater::onReceivingProgress(std::int64_t received, std::int64_t total) {
    if (total > 0) {
        PercentComplete = static_cast<double>(received) / static_cast<double>(total) * 100.0;
    }
}

void Updater::onDownloadFailed(const std::string& message) {
    {
        std::lock_guard lock(failureMutex);
        failureMessage = message;
    }
    downloadFailed = true;
}

std::string Updater::FailureMessage() const {
    std::lock_guard lock(failureMutex);
    return failureMessage;
}

} // namespace VelmoraBundle
