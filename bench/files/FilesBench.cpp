// The page's file messages on the fake platform, from the signed request to the reply's body handed
// to the HTTP client, which drops it: "internal_fileRead" of a 64 MiB file beside one read(2) of
// the same file (also all the way through libcurl to a loopback server, beside a ready body of the
// same size posted there), and
// "internal_directoryListing" of 10,000 files beside a bare readdir and stat loop. Then the longest
// stall of a GLib main loop on the user-interface thread while a 256 MiB file is read and a folder
// of 100,000 files is listed, and the peak memory of a read and a save.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bench/support/RatioReporter.h"
#include "common/Base64.h"
#include "platform/fake/FakePlatform.h"
#include "platform/gtk/GtkDesktop.h"
#include "tests/support/BridgeRig.h"
#include "tests/support/CurlFakePlatform.h"
#include "tests/support/FakeBackedPlatform.h"
#include "tests/support/FileText.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ScratchFolder.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t fileSize = 64 * 1024 * 1024;
constexpr int folderChildren = 10'000;

// Takes each request's body and keeps only its size, as a server that reads and drops it would.
class SinkConnection final : public platform::HttpConnection {
public:
    explicit SinkConnection(std::atomic<std::size_t>& received) : received(received) {}
    void SetRequestHeader(const std::string&, const std::string&) override {}
    void SetRequestContent(std::string content, const std::string&) override { size = content.size(); }
    // Every byte is read, in pieces of a socket buffer's size.
    void SetStreamedRequestContent(std::uint64_t, const ContentReader& reader, const std::string&) override {
        std::vector<char> piece(64 * 1024);
        size = 0;
        while (const std::size_t count = reader(piece.data(), piece.size())) {
            size += count;
        }
    }
    void SetCertificateValidation(bool) override {}
    void SetPinnedPublicKey(const std::string&) override {}
    std::string PeerPublicKeyPin() const override { return {}; }
    std::string Send(const std::string&, const std::string&, int) override {
        received = size;
        return {};
    }
    void SendAsync(const std::string&, const std::string&, int) override { received = size; }
    void Download(const std::string&, const std::string&, const fs::path&, int, DownloadEvents) override {}
    int HTTPStatusCode() const override { return 200; }

private:
    std::atomic<std::size_t>& received;
    std::size_t size = 0;
};

class SinkClient final : public platform::HttpClient {
public:
    std::unique_ptr<platform::HttpConnection> CreateConnection() override {
        return std::make_unique<SinkConnection>(Received);
    }
    // Written by the file worker, which sends the replies of file messages.
    std::atomic<std::size_t> Received{0};
};

// The fake platform with the sink as its HTTP client. With desktopTypes, file types are guessed by
// GIO as on the desktop (by name; by content where the name leaves it open) instead of by the
// fake's short table.
class SinkPlatform final : public test::FakeBackedPlatform {
public:
    explicit SinkPlatform(const fs::path& root, bool desktopTypes = false)
        : FakeBackedPlatform(root), desktopTypes(desktopTypes) {}
    platform::HttpClient& Http() override { return Sink; }
    platform::Desktop& Shell() override {
        return desktopTypes ? static_cast<platform::Desktop&>(desktop) : FakeBackedPlatform::Shell();
    }

    SinkClient Sink;

private:
    bool desktopTypes;
    gtk::GtkDesktop desktop;
};

struct Host {
    test::ScratchFolder scratch;
    SinkPlatform platform;
    test::BridgeView view{platform};
    fake::FakeHtmlViewer viewer{{}};
    TOTP page{test::BridgeRig::BundleId};

    explicit Host(bool desktopTypes = false) : platform(scratch.Path, desktopTypes) {
        view.Prepare(test::BridgeRig::BundleId, test::BridgeRig::ApplicationURL, platform.Fake.Clock);
        view.Attach(viewer);
        viewer.Navigate(std::string(test::BridgeRig::ApplicationURL) + "/index.html");
    }
    ~Host() { view.Detach(viewer); }

    std::size_t Message(const std::string& name, const Json& parameters) {
        platform.Sink.Received = 0;
        viewer.Request(AuthCodeEncode(page.Generate(platform.Fake.Clock.Now())),
                       {Json{{"method", name}, {"parameters", parameters}}.dump()});
        view.WaitForFiles();
        return platform.Sink.Received;
    }
};

// The files live in the system's temporary folder, as the page's files would on a local disk.
struct Files {
    test::ScratchFolder scratch;
    fs::path big = scratch.Path / "big.bin";
    fs::path folder = scratch.Path / "many";

    Files() {
        std::mt19937_64 random(42);
        std::string bytes(fileSize, '\0');
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const std::uint64_t value = random();
            std::memcpy(bytes.data() + i, &value, 8);
        }
        std::ofstream(big, std::ios::binary) << bytes;

        fs::create_directories(folder);
        for (int i = 0; i < folderChildren; ++i) {
            std::ofstream(folder / ("file " + std::to_string(i) + ".txt")) << i;
        }
        // The kernel writes the new files out now rather than during the first measurements.
        ::sync();
    }
};

Files& files() {
    static Files made;
    return made;
}

void BaselineReadOnce(benchmark::State& state) {
    const fs::path& file = files().big;
    for (auto _ : state) {
        const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        auto buffer = std::make_unique_for_overwrite<char[]>(fileSize);
        const ssize_t count = ::read(descriptor, buffer.get(), fileSize);
        ::close(descriptor);
        if (count != static_cast<ssize_t>(fileSize)) {
            state.SkipWithError("short read");
            return;
        }
        benchmark::DoNotOptimize(buffer.get());
    }
}

void FileReadToPostBody(benchmark::State& state) {
    Host host;
    const Json parameters = {{"path", files().big.string()}};
    std::size_t body = 0;
    for (auto _ : state) {
        body = host.Message("internal_fileRead", parameters);
    }
    if (body < fileSize / 3 * 4) {
        state.SkipWithError("no reply with the file's data");
    }
    state.counters["body_MiB"] = static_cast<double>(body) / (1024 * 1024);
}

// A loopback server that reads each message's body and drops it, as the child would.
struct SinkServer {
    test::LoopbackServer server;
    std::atomic<std::size_t> received{0};

    SinkServer() {
        server.Server.set_payload_max_length(std::size_t{1} << 30);
        server.Server.Post(R"(/velmorabundle/.*)",
                           [this](const httplib::Request&, httplib::Response& response,
                                  const httplib::ContentReader& content) {
                               std::size_t size = 0;
                               content([&size](const char*, std::size_t length) {
                                   size += length;
                                   return true;
                               });
                               received = size;
                               response.set_content("ok\n", "text/plain");
                           });
        server.Start();
    }
};

// The whole way of the reply: through the libcurl client to a loopback server that reads the body
// and drops it.
void FileReadToLoopbackSink(benchmark::State& state) {
    SinkServer sink;
    test::ScratchFolder scratch;
    test::CurlFakePlatform platform(scratch.Path);
    test::BridgeView view(platform);
    fake::FakeHtmlViewer viewer{{}};
    view.Prepare(test::BridgeRig::BundleId, sink.server.URL(""), platform.Fake.Clock);
    view.Attach(viewer);
    viewer.Navigate(sink.server.URL("/index.html"));
    TOTP page{test::BridgeRig::BundleId};
    const std::string request =
        Json{{"method", "internal_fileRead"}, {"parameters", {{"path", files().big.string()}}}}.dump();
    for (auto _ : state) {
        sink.received = 0;
        viewer.Request(AuthCodeEncode(page.Generate(platform.Fake.Clock.Now())), {request});
        view.WaitForFiles();
    }
    if (sink.received < fileSize / 3 * 4) {
        state.SkipWithError("the sink received no file data");
    }
    state.counters["body_MiB"] = static_cast<double>(sink.received) / (1024 * 1024);
    view.Detach(viewer);
}

// What the transport alone costs: a body of the reply's size, made before, posted through the
// libcurl client to the same server.
void BodyToLoopbackSink(benchmark::State& state) {
    SinkServer sink;
    test::ScratchFolder scratch;
    test::CurlFakePlatform platform(scratch.Path);
    const std::string body(fileSize / 57 * 78, 'A');
    for (auto _ : state) {
        auto connection = platform.Http().CreateConnection();
        connection->SetRequestContent(body, "application/json");
        connection->Send("POST", sink.server.URL("/velmorabundle/session"), 0);
    }
    if (sink.received != body.size()) {
        state.SkipWithError("the sink received less than the body");
    }
}

// The bare loop: each child's full path joined in a buffer of its own and handed to stat.
void BaselineReaddirStat(benchmark::State& state) {
    const std::string folder = files().folder.string();
    std::string path;
    for (auto _ : state) {
        DIR* directory = ::opendir(folder.c_str());
        int seen = 0;
        while (const dirent* child = ::readdir(directory)) {
            path.assign(folder).append("/").append(child->d_name);
            struct stat status {};
            if (::stat(path.c_str(), &status) == 0) {
                ++seen;
            }
        }
        ::closedir(directory);
        benchmark::DoNotOptimize(seen);
    }
}

void DirectoryListingToPostBody(benchmark::State& state) {
    Host host(state.range(0) != 0);
    // GIO reads the shared MIME database at its first guess; a listing on the desktop finds it read.
    benchmark::DoNotOptimize(
        host.platform.Shell().GuessMimeType("first.txt", platform::FileKind::RegularFile));
    const Json parameters = {{"path", files().folder.string()}};
    std::size_t body = 0;
    for (auto _ : state) {
        body = host.Message("internal_directoryListing", parameters);
    }
    if (body < folderChildren * 100) {
        state.SkipWithError("no listing sent");
    }
    state.counters["body_MiB"] = static_cast<double>(body) / (1024 * 1024);
}

BENCHMARK(BaselineReadOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(FileReadToPostBody)->Unit(benchmark::kMillisecond);
BENCHMARK(FileReadToLoopbackSink)->Unit(benchmark::kMillisecond);
BENCHMARK(BodyToLoopbackSink)->Unit(benchmark::kMillisecond);
BENCHMARK(BaselineReaddirStat)->Unit(benchmark::kMillisecond);
// Argument 0: the fake's types; 1: GIO's.
BENCHMARK(DirectoryListingToPostBody)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Peak memory of one message about a 256 MiB file, measured in a child process of its own so
// that nothing else of this program counts: the high-water mark of its resident memory above
// what it held just before (the request's own text included there, as the viewer holds it).
constexpr std::size_t peakFileSize = 256 * 1024 * 1024;

void measurePeak(const std::string& name) {
    Host host;
    const fs::path desktop = host.platform.Folders().Desktop();
    fs::create_directories(desktop);
    std::vector<std::string> parameters;
    {
        std::string bytes(peakFileSize, '\0');
        std::mt19937_64 random(7);
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const std::uint64_t value = random();
            std::memcpy(bytes.data() + i, &value, 8);
        }
        Json payload = {{"path", (desktop / "peak.bin").string()}};
        if (name == "internal_fileSave") {
            payload["data"] = Base64Encode(bytes, 76);
        } else {
            std::ofstream(desktop / "peak.bin", std::ios::binary) << bytes;
        }
        parameters.push_back(Json{{"method", name}, {"parameters", payload}}.dump());
    }
    ::malloc_trim(0);
    const long before = test::ProcessStatusKilobytes("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5"; // starts the high-water mark anew
    host.viewer.Request(AuthCodeEncode(host.page.Generate(host.platform.Fake.Clock.Now())), parameters);
    host.view.WaitForFiles();
    const long peak = test::ProcessStatusKilobytes("VmHWM:");
    const double above = static_cast<double>(peak - before) * 1024 / peakFileSize;
    const double withText = above + static_cast<double>(parameters[0].size()) / peakFileSize;
    std::printf("%-40s %8.2f x the file's size at its peak, %.2f x with the request's own text "
                "(256 MiB file), target below 3.0: %s\n",
                (name + " peak memory").c_str(), above, withText, withText < 3 ? "met" : "MISSED");
}

void printPeaks() {
    for (const std::string name : {"internal_fileRead", "internal_fileSave"}) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            measurePeak(name);
            std::fflush(stdout);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
    }
}

// The longest time between two turns of a GLib main loop on this thread, which stands for the
// user-interface thread: a timer asks for a turn every millisecond while the request is handled and
// until its reply has gone out.
double longestStallMilliseconds(Host& host, const std::string& name, const Json& parameters) {
    using Clock = std::chrono::steady_clock;
    struct Loop {
        Host& host;
        std::string request;
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        Clock::time_point last = Clock::now();
        Clock::duration longest{};
        bool sent = false;
    } state{host, Json{{"method", name}, {"parameters", parameters}}.dump()};
    host.platform.Sink.Received = 0;
    g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
            auto& loop = *static_cast<Loop*>(data);
            const auto now = Clock::now();
            loop.longest = std::max(loop.longest, now - loop.last);
            loop.last = now;
            if (!loop.sent) {
                loop.sent = true;
                loop.host.viewer.Request(
                    AuthCodeEncode(loop.host.page.Generate(loop.host.platform.Fake.Clock.Now())),
                    {loop.request});
                loop.last = Clock::now();
                loop.longest = std::max(loop.longest, loop.last - now);
            } else if (loop.host.platform.Sink.Received > 0) {
                g_main_loop_quit(loop.loop);
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        &state);
    g_main_loop_run(state.loop);
    g_main_loop_unref(state.loop);
    host.view.WaitForFiles();
    return std::chrono::duration<double, std::milli>(state.longest).count();
}

void printStalls() {
    Host host;
    test::ScratchFolder scratch;
    const fs::path file = scratch.Path / "stall.bin";
    {
        std::string bytes(peakFileSize, '\0');
        std::mt19937_64 random(3);
        for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
            const std::uint64_t value = random();
            std::memcpy(bytes.data() + i, &value, 8);
        }
        std::ofstream(file, std::ios::binary) << bytes;
    }
    const fs::path folder = scratch.Path / "hundred-thousand";
    fs::create_directories(folder);
    for (int i = 0; i < 100'000; ++i) {
        std::ofstream(folder / ("file " + std::to_string(i) + ".txt")) << i;
    }
    ::sync();
    for (const auto& [name, path, what] :
         {std::tuple{"internal_fileRead", file, "a 256 MiB read"},
          std::tuple{"internal_directoryListing", folder, "a listing of 100,000 files"}}) {
        const double stall = longestStallMilliseconds(host, name, {{"path", path.string()}});
        std::printf("%-40s %8.1f ms longest main-loop stall during %s, target at most 50 ms: %s\n",
                    (std::string(name) + " stall").c_str(), stall, what, stall <= 50 ? "met" : "MISSED");
    }
}

} // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        [](const bench::RatioReporter& reporter) {
            // Ratios only: these host-side figures mostly show the machine's page faults; the
            // targets are the page's own, end to end (script/bench --page).
            reporter.PrintRatio("FileReadToPostBody", "BaselineReadOnce", "one read(2) of the file");
            reporter.PrintRatio("FileReadToLoopbackSink", "BaselineReadOnce", "one read(2) of the file");
            reporter.PrintRatio("BodyToLoopbackSink", "BaselineReadOnce", "one read(2) of the file");
            reporter.PrintRatio("DirectoryListingToPostBody/0", "BaselineReaddirStat", "readdir and stat");
            reporter.PrintRatio("DirectoryListingToPostBody/1", "BaselineReaddirStat",
                                "readdir and stat, GIO types");
            printPeaks();
            printStalls();
        },
        {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
}
