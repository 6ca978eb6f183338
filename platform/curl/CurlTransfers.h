#pragma once
// The background executor of the HTTP client: one thread that drives every asynchronous
// request and download of the client through one libcurl multi handle, so a request finishes
// although its connection is gone and no request needs a thread of its own.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Http.h"
#include "platform/curl/CurlRequest.h"

namespace VelmoraBundle::curl {

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// One asynchronous request or download, shared by its connection and the executor.
struct Transfer {
    PreparedRequest Request;
    std::string URL;
    // Where the status code of the response goes; the connection reads it.
    std::shared_ptr<std::atomic<int>> Status;

    // Downloads only.
    bool IsDownload = false;
    std::filesystem::path Destination;
    std::unique_ptr<std::FILE, FileClose> File;
    platform::HttpConnection::DownloadEvents Events;
    std::int64_t Received = 0;
    // Set at the first data: the body continues the file (a 206 from ResumeFrom, BodyOffset
    // that many bytes), or replaces it (BodyOffset 0).
    bool BodyPlaced = false;
    std::int64_t BodyOffset = 0;
    // The download fails once no data has arrived for this long.
    std::chrono::steady_clock::duration IdleLimit = std::chrono::seconds(DefaultTimeoutSeconds);
    std::chrono::steady_clock::time_point LastData = std::chrono::steady_clock::now();
    // Held while an event runs. Once Cancelled is set under it, no event is raised any more.
    // Recursive, so that a handler may release its own connection.
    std::recursive_mutex EventsMutex;
    bool Cancelled = false;
};

class Executor : public std::enable_shared_from_this<Executor> {
public:
    // failureSink receives what escapes an event handler. The thread keeps the executor alive
    // until it has ended.
    static std::shared_ptr<Executor> Create(std::function<void(std::exception_ptr)> failureSink);
    explicit Executor(std::function<void(std::exception_ptr)> failureSink);
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Starts the transfer on the executor's thread. Raises NetworkError once shut down.
    void Submit(std::shared_ptr<Transfer> transfer);
    // Stops the transfer; its events must already be switched off (Cancelled).
    void Cancel(std::shared_ptr<Transfer> transfer);
    // Ends the thread. Downloads still running end with their Failed event. Idempotent.
    void Shutdown();

private:
    void run();
    void finish(Transfer& transfer, CURLcode result);
    void fail(Transfer& transfer, const std::string& message);
    void raise(Transfer& transfer, const std::function<void()>& event);

    std::function<void(std::exception_ptr)> failureSink;
    Multi multi;
    std::mutex mutex;
    std::vector<std::shared_ptr<Transfer>> incoming;
    std::vector<std::shared_ptr<Transfer>> cancelled;
    bool stopping = false;
    std::thread thread;
};

// The write callback of a download: stores the data and reports the progress.
std::size_t WriteDownload(char* data, std::size_t size, std::size_t count, void* transfer);
// The progress callback of a download: ends it once no data has arrived for IdleLimit.
int WatchDownload(void* transfer, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
// The write callback of a request whose answer nobody reads.
std::size_t DiscardBody(char* data, std::size_t size, std::size_t count, void* unused);

} // namespace VelmoraBundle::curl
