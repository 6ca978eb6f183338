// A host message on its way to the page: SendMessage over the host's HTTP client to the real
// demo child, until the page's event stream has it. The baseline is the same client posting to
// a loopback server that answers at once, so the ratio is what the child's checks, its queue
// and the stream add to a bare round trip.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "bench/support/RatioReporter.h"
#include "platform/curl/CurlHttpClient.h"
#include "tests/support/DemoChild.h"
#include "tests/support/ScratchFolder.h"
#include "totp/AuthCode.h"
#include "view/View.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

// Measures how long a message sent by the view takes to pass through a demo child, running as a
// separate process, and come back to this process over its event stream. A reader thread scans the
// stream for message marks and raises a counter; the benchmark thread sends one message and waits
// for the counter to reach the number sent before it sends the next. The child has to answer
// before the stream is opened, and the view and the stream have to use the same session.
const std::string body = R"({"name":"internal_fileRead","data":{"path":"{documents}/notes.txt"}})";

class BenchView : public View {
public:
    using View::View;
    void Prepare(const std::string& url, const std::string& session) {
        URL = url;
        sessionId = session;
        totpInstance.Secret = test::DemoBundleId;
    }
};

// Counts the messages a page's stream has received.
class StreamCounter {
public:
    StreamCounter(int port, const std::string& path) : client("127.0.0.1", port) {
        // The path is captured by copy, since the thread goes on after the constructor's argument
        // may be gone.
        reader = std::thread([this, path] {
            client.Get(path, [this](const char* data, std::size_t length) {
                std::lock_guard lock(mutex);
                // A mark split between two reads is found with the kept tail.
                std::string text = tail + std::string(data, length);
                // One read can carry several marks, so the search goes on one character past each.
                for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
                    ++count;
                }
                tail = text.size() > mark.size() ? text.substr(text.size() - mark.size() + 1) : text;
                arrived.notify_all();
                return !stopping;
            });
        });
    }
    ~StreamCounter() {
        {
            // The flag is a plain bool guarded by the mutex. The lock is released before the join
            // because the reader's callback takes the same mutex and could otherwise never finish.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        client.stop();
        reader.join();
    }
    bool WaitFor(std::size_t wanted) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, 5s, [&] { return count >= wanted; });
    }

private:
    const std::string mark = "event: message";
    httplib::Client client;
    std::thread reader;
    std::mutex mutex;
    std::condition_variable arrived;
    std::string tail;
    std::size_t count = 0;
    bool stopping = false;
};

void BaselineBarePost(benchmark::State& state) {
    httplib::Server server;
    // Without Nagle's delay the small reply leaves at once and does not inflate the baseline.
    server.set_tcp_nodelay(true);
    server.Post(".*", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok\n", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread listener([&server] { server.listen_after_bind(); });
    curl::CurlHttpClient http;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/velmorabundle/bench";
    for (auto _ : state) {
        auto connection = http.CreateConnection();
        connection->SetRequestHeader("User-Agent", "bench");
        connection->SetRequestContent(body, "application/json");
        benchmark::DoNotOptimize(connection->Send("POST", url, 0));
    }
    server.stop();
    listener.join();
}

void SendMessageToThePage(benchmark::State& state) {
    test::ScratchFolder scratch;
    test::ProcessPlatform platform(scratch.Path);
    const int port = test::FreePort(platform.processes);
    const auto child = platform.processes.Start(test::DemoChildFolder() / "velmorabundleweb",
                                                {"--port=" + std::to_string(port)});
    // A started process may not be listening yet, so it is polled for up to 5 seconds.
    if (child == 0 || !test::WaitUntil([&] { return test::AnswersHead(port); }, 5s)) {
        state.SkipWithError("the demo child did not start");
        return;
    }
    BenchView view(platform);
    view.Prepare("http://127.0.0.1:" + std::to_string(port), "bench");
    // The child is a process of its own, so the code is generated from the system's clock and not
    // from a fake one.
    TOTP codes(test::DemoBundleId);
    StreamCounter page(port, "/velmorabundle/events/bench?auth=" +
                                 AuthCodeEncode(codes.Generate(std::chrono::system_clock::now())));
    const Json data = Json::parse(body)["data"];
    std::size_t sent = 0;
    for (auto _ : state) {
        view.SendMessage("internal_fileRead", data);
        if (!page.WaitFor(++sent)) {
            state.SkipWithError("the page did not get the message");
            break;
        }
    }
    platform.processes.Stop(child);
}

// The delivery happens in other threads and in the child, which this thread's CPU time would leave
// out, so wall time is used. This also appends "/real_time" to the names, and the ratios in main
// have to spell that out.
BENCHMARK(BaselineBarePost)->UseRealTime();
BENCHMARK(SendMessageToThePage)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(argc, argv, [](const bench::RatioReporter& reporter) {
        reporter.PrintRatios("BaselineBarePost/real_time", "bare POST over the host's client",
                             {{"SendMessageToThePage/real_time", 4.0}});
    });
}
