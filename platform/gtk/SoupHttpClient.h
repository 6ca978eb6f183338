#pragma once
// An HTTP client over libsoup, which WebKitGTK brings along: synchronous and fire-and-forget
// requests. It serves the GTK composition until a client with downloads is plugged in; Download
// raises NetworkError.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Http.h"

namespace VelmoraBundle::gtk {

class SoupHttpClient final : public platform::HttpClient {
public:
    // A time-out of 0 on a request selects this one.
    static constexpr int DefaultTimeoutSeconds = 30;

    SoupHttpClient();
    // Requests sent with SendAsync that have not started yet are dropped.
    ~SoupHttpClient() override;
    SoupHttpClient(const SoupHttpClient&) = delete;
    SoupHttpClient& operator=(const SoupHttpClient&) = delete;

    std::unique_ptr<platform::HttpConnection> CreateConnection() override;

    // Runs the job on the client's one background thread, after the jobs queued before it.
    void Enqueue(std::function<void()> job);

private:
    void runBackground();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::thread background;
};

} // namespace VelmoraBundle::gtk
