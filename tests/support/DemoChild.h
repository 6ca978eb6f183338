/*
 * Starts from a fake platform and swaps in real processes, HTTP and time, so a test can launch an
 * actual child and talk to it over loopback. The free functions poll: they pick a port, wait for
 * it to answer, and later check that the process has gone. EventStream keeps one growing text
 * buffer, filled by its reader thread under a mutex. The test's thread waits on the condition
 * variable and parses that buffer from the start at each question, so no event is consumed by
 * asking.
 */
#pragma once
// What the tests with the real demo child share: a platform of real processes, clock and
// network (fakes for the rest), the child's shipped folder, and a page-side event-stream reader.
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/curl/CurlHttpClient.h"
#include "platform/fake/FakePlatform.h"
#include "platform/posix/PosixProcesses.h"

namespace VelmoraBundle::test {

// The child as the build ships it to the host's resources.
inline std::filesystem::path DemoChildFolder() {
    return std::filesystem::path(VELMORA_BIN_DIR) / "resources" / "compiled" / "linux";
}
inline constexpr const char* DemoBundleId = "com.velmorabundle.demo";

// Answers Platform's questions from three members: the fakes by default, the real HTTP client and
// the real process functions where named.
class ProcessPlatform final : public platform::Platform {
public:
    // The root goes to the fakes alone, whose folders are the ones Folders() reports.
    explicit ProcessPlatform(const std::filesystem::path& root) : fakes(root) {}
    platform::Application& App() override { return fakes.App(); }
    std::unique_ptr<platform::Window> CreateWindow() override { return fakes.CreateWindow(); }
    std::unique_ptr<platform::HtmlViewer> CreateViewer(platform::Window& window,
                                                       const platform::HtmlViewerOptions& options) override {
        return fakes.CreateViewer(window, options);
    }
    platform::HttpClient& Http() override { return http; }
    platform::Processes& Process() override { return processes; }
    platform::SpecialFolders& Folders() override { return fakes.Folders(); }
    platform::SystemLog& Log() override { return fakes.Log(); }
    platform::Clock& Time() override { return platform::SystemClock(); }
    platform::Desktop& Shell() override { return fakes.Shell(); }
    platform::Dialogs& Dialog() override { return fakes.Dialog(); }
    platform::FileLocks& Locks() override { return fakes.Locks(); }

    // Public, so that a test can script and inspect the fake parts directly.
    fake::FakePlatform fakes;
    curl::CurlHttpClient http;
    posix::PosixProcesses processes;
};

// Whether the process has ended (a zombie that nobody reaped yet counts as ended).
inline bool ProcessGone(std::int64_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    // No readable line means that the /proc entry is no longer there, which counts as ended.
    if (!std::getline(stat, text)) {
        return true;
    }
    // The process name stands in parentheses and may itself hold spaces or ')', so the last ')' is
    // the anchor. In "42 (a) b) Z 1" the state letter Z is two characters after it.
    const auto close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() &&
           (text[close + 2] == 'Z' || text[close + 2] == 'X');
}

// The condition is tested before the deadline, so it runs at least once even with a limit of zero.
// The limit does not interrupt a condition that is itself slow.
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A port that was free a moment ago.
inline int FreePort(platform::Processes& processes) {
    while (true) {
        const auto port = static_cast<int>(processes.RandomInteger(20000, 60000));
        if (processes.CanListen(port)) {
            return port;
        }
    }
}

// False both for a status other than 200 and for no response at all, so it can be polled while the
// server is still starting.
inline bool AnswersHead(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::milliseconds(300));
    const auto result = client.Head("/");
    return result && result->status == 200;
}

// One parsed block of the stream; a field that the block does not carry stays empty.
struct StreamEvent {
    std::string Id;
    std::string Kind;
    std::string Data;
};

// The page's side of "/velmorabundle/events/<session>", read on a thread of its own.
class EventStream {
public:
    EventStream(int port, const std::string& pathAndQuery) : client("127.0.0.1", port) {
        // The stream may be silent between events, so the read gives up only after 60 seconds
        // without data.
        client.set_read_timeout(std::chrono::seconds(60));
        // Started in the body, not the initialiser list: the thread uses the mutex, condition
        // variable and buffer, which are declared after reader. The path is captured by value
        // because the caller's string may be gone before the thread reads it.
        reader = std::thread([this, pathAndQuery] {
            const auto result = client.Get(
                pathAndQuery,
                [this](const httplib::Response& response) {
                    // Runs once the headers are in and before the body, so Status() can answer
                    // while the stream is still open. Returning true lets the body follow.
                    std::lock_guard lock(mutex);
                    status = response.status;
                    changed.notify_all();
                    return true;
                },
                [this](const char* data, std::size_t length) {
                    std::lock_guard lock(mutex);
                    text.append(data, length);
                    changed.notify_all();
                    // False tells the client to break off the transfer.
                    return !stopping;
                });
            std::lock_guard lock(mutex);
            // Only a request without any response becomes -1; a stream that breaks off after a 200
            // keeps its 200.
            if (!result && status == 0) {
                status = -1;
            }
            ended = true;
            changed.notify_all();
        });
    }
    ~EventStream() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        // Ends a read that is waiting for data, so the join need not sit out the read timeout. The
        // lock is released by now, since the reader takes the mutex once more before it finishes.
        client.stop();
        reader.join();
    }
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // The response's status, once it has come (-1: no connection).
    int Status(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex);
        // When the time runs out first, the returned status is still 0.
        changed.wait_for(lock, limit, [this] { return status != 0; });
        return status;
    }

    // The events received so far once there are at least count of them (or the time is up).
    std::vector<StreamEvent> Events(std::size_t count,
                                    std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex);
        // The end of the stream also ends the wait, as no more events can come; the result may
        // then hold fewer than count.
        changed.wait_for(lock, limit, [&] { return parse().size() >= count || ended; });
        return parse();
    }

    // Whether the child has ended the stream, once it has (or the time is up).
    bool Ended(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [this] { return ended; });
    }

private:
    // The caller must hold the mutex, since the reader thread appends to the text.
    std::vector<StreamEvent> parse() const {
        std::vector<StreamEvent> events;
        std::size_t start = 0;
        while (true) {
            // Only a block closed by a blank line counts. From "id: 1\ndata: a\n\ndata: b" comes
            // one event with Id "1" and Data "a"; the rest waits for a later parse.
            const auto end = text.find("\n\n", start);
            if (end == std::string::npos) {
                break;
            }
            StreamEvent event;
            std::size_t line = start;
            while (line < end) {
                const auto lineEnd = std::min(text.find('\n', line), end);
                const std::string field = text.substr(line, lineEnd - line);
                auto value = [&field](const char* name) { return field.substr(std::string(name).size()); };
                if (field.rfind("id: ", 0) == 0) {
                    event.Id = value("id: ");
                } else if (field.rfind("event: ", 0) == 0) {
                    event.Kind = value("event: ");
                } else if (field.rfind("data: ", 0) == 0) {
                    event.Data += value("data: ");
                }
                line = lineEnd + 1;
            }
            // A block without data, such as a lone ": ping" comment line, gives no event.
            if (!event.Data.empty()) {
                events.push_back(event);
            }
            start = end + 2;
        }
        return events;
    }

    httplib::Client client;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable changed;
    std::string text;
    // 0 until the response or a failure comes, then the HTTP status or -1.
    int status = 0;
    bool stopping = false;
    bool ended = false;
};

} // namespace VelmoraBundle::test
