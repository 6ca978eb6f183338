// The round trip of "internal_settingRead": the page's request into the host, the host's reply
// posted through libcurl to the demo child's server, and the child's event stream handing it to
// the page (a stream reader in this process). Beside it, as the baseline, the bare round trip of
// one loopback POST of the same size through the same client.
#include <benchmark/benchmark.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/bridge/RoundTrip.h"
#include "childapp/ChildServer.h"
#include "tests/support/BridgeRig.h"
#include "tests/support/CurlFakePlatform.h"
#include "tests/support/LoopbackServer.h"
#include "totp/AuthCode.h"

using namespace VelmoraBundle;
using Clock = std::chrono::steady_clock;

namespace {

// Times a plain POST to a loopback server and a request that enters through the fake viewer and
// ends when the child's event stream delivers the reply. The child server runs in this process,
// while a reader thread counts message events under a mutex and wakes the benchmark thread. The
// stream has to use the session that the viewer then reports, and the next request waits for the
// previous reply, so one more event ends one round. Both benchmarks leave their percentiles in the
// shared record for the program's summary.
constexpr int roundTrips = 2000;
const std::string session = "bench-session";
const std::string envelope =
    Json{{"method", "internal_settingRead"}, {"parameters", {{"name", "theme"}, {"value", "dark"}}}}.dump();

// Reads the child's event stream for the page's session and counts the message events.
class PageStream {
public:
    PageStream(int port, std::string code) : client("127.0.0.1", port) {
        client.set_read_timeout(30, 0);
        // The thread starts in the constructor's body, when the members declared after it, such as
        // the mutex and the buffer, already exist.
        reader = std::thread([this, code = std::move(code)] {
            client.Get("/velmorabundle/events/" + session + "?auth=" + code,
                       [this](const char* data, std::size_t length) {
                           take(std::string_view(data, length));
                           return !stopping;
                       });
        });
    }
    ~PageStream() {
        // The flag ends the read only when another piece of data arrives, so the client is stopped
        // as well to break off a quiet stream. The join comes last, before the members the thread
        // uses are destroyed.
        stopping = true;
        client.stop();
        reader.join();
    }

    // Waits until `count` message events have arrived; false after the time-out.
    bool WaitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, std::chrono::seconds(5), [&] { return messages >= count; });
    }
    std::size_t Messages() {
        std::lock_guard lock(mutex);
        return messages;
    }

private:
    void take(std::string_view data) {
        std::lock_guard lock(mutex);
        // A piece may end in the middle of an event; the rest stays here until its blank line
        // arrives.
        pending.append(data);
        std::size_t end;
        while ((end = pending.find("\n\n")) != std::string::npos) {
            // A mark found past the end belongs to a later event, and npos is larger still, so
            // neither counts here.
            if (pending.find("event: message") < end) {
                ++messages;
            }
            pending.erase(0, end + 2);
        }
        arrived.notify_all();
    }

    httplib::Client client;
    std::thread reader;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::condition_variable arrived;
    std::string pending;
    std::size_t messages = 0;
};

int freePort() {
    return test::LoopbackServer::UnusedPort();
}

void BaselineLoopbackPost(benchmark::State& state) {
    test::LoopbackServer server;
    server.Server.Post("/velmorabundle/" + session, [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok\n", "text/plain");
    });
    server.Start();
    test::ScratchFolder scratch;
    test::CurlFakePlatform platform(scratch.Path);
    const std::string body = R"({"name":"internal_settingRead","data":{"name":"theme","value":"dark"}})";
    bench::Latencies latencies;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto connection = platform.Curl.CreateConnection();
        connection->SetRequestHeader("Bundle-Auth", "313233343536");
        connection->SetRequestContent(body, "application/json");
        connection->Send("POST", server.URL("/velmorabundle/" + session), 0);
        latencies.Add(Clock::now() - start);
    }
    latencies.Report(state, "BaselineLoopbackPost");
}

void SettingReadRoundTrip(benchmark::State& state) {
    test::ScratchFolder scratch;
    test::CurlFakePlatform platform(scratch.Path);
    const int port = freePort();
    childapp::Options options;
    options.Port = port;
    childapp::ChildServer child(options, test::BridgeRig::BundleId, scratch.Path);
    // The child runs on the fake clock that the page's code is generated from below, so both sides
    // see the same time.
    child.SetClock([&platform] { return platform.Fake.Clock.Now(); });
    child.Bind();
    child.Start();

    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    test::BridgeView view(platform);
    fake::FakeHtmlViewer viewer{{}};
    view.Prepare(test::BridgeRig::BundleId, url, platform.Fake.Clock);
    view.Attach(viewer);
    viewer.Navigate(url + "/index.html");
    TOTP page{test::BridgeRig::BundleId};
    const std::string code = AuthCodeEncode(page.Generate(platform.Fake.Clock.Now()));

    {
        // The inner block joins the stream's reader before the view is detached and the child
        // stopped.
        PageStream stream(port, code);
        viewer.Request("internal_sessionId", {session});
        bench::Latencies latencies;
        std::size_t expected = stream.Messages();
        for (auto _ : state) {
            const auto start = Clock::now();
            viewer.Request(code, {envelope});
            if (!stream.WaitFor(++expected)) {
                state.SkipWithError("the reply did not reach the page");
                break;
            }
            latencies.Add(Clock::now() - start);
        }
        latencies.Report(state, "SettingReadRoundTrip");
    }
    view.Detach(viewer);
    child.Stop();
}

// The fixed count adds "/iterations:2000" to the names, which DispatchBench.cpp spells out, so a
// change of roundTrips has to be made there too. With 2000 samples, p50 is the sorted sample at
// index 1000 and p99 the one at 1980.
BENCHMARK(BaselineLoopbackPost)->Iterations(roundTrips)->Unit(benchmark::kMicrosecond);
BENCHMARK(SettingReadRoundTrip)->Iterations(roundTrips)->Unit(benchmark::kMicrosecond);

} // namespace
