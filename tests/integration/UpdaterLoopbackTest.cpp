// The download worker with the libcurl client against a loopback server.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "child/Updater.h"
#include "platform/curl/CurlHttpClient.h"
#include "support/FileText.h"
#include "support/LoopbackServer.h"
#include "support/ScratchFolder.h"
#include "support/ZipBuilder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Waits for the worker to end; the time it took, or nothing after the limit.
std::optional<std::chrono::duration<double>> runToEnd(Updater& worker, std::chrono::seconds limit = 10s) {
    const auto start = std::chrono::steady_clock::now();
    worker.Start();
    while (worker.Running()) {
        if (std::chrono::steady_clock::now() - start > limit) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
    return std::chrono::steady_clock::now() - start;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

struct UpdaterLoopback : ::testing::Test {
    test::ScratchFolder scratch;
    test::LoopbackServer server;
    curl::CurlHttpClient client;
    fs::path folder = scratch.Path / "application";
    fs::path file = folder / "payload.zip";
    const std::string archive = test::ZipBytes({test::ZipFile("application.json", "{\"version\":3}"),
                                                test::ZipFile("server", "#!/bin/sh\n", 0755),
                                                test::ZipFile("web/index.html", "<p>3</p>")});

    void SetUp() override {
        fs::create_directories(folder);
        server.Server.Get("/payload.zip", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(archive, "application/zip");
        });
        server.Server.Get("/latest/payload.zip", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/payload.zip", 302);
        });
        server.Server.Get("/setup.bin", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("MZ setup", "application/octet-stream");
        });
        server.Server.Get("/missing.zip", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("Not Found", "text/plain");
        });
        server.Start();
    }
};

TEST_F(UpdaterLoopback, ArchiveBehindARedirectIsStoredPacked) {
    Updater worker(client, server.URL("/latest/payload.zip"), file);
    ASSERT_TRUE(runToEnd(worker));
    EXPECT_TRUE(worker.Result);
    EXPECT_EQ(worker.PercentComplete, 100);
    EXPECT_EQ(test::ReadFile(file), archive);
    EXPECT_FALSE(fs::exists(folder / "application.json"));
}

TEST_F(UpdaterLoopback, FilesThatAreNoArchiveStayWithTheirStatus) {
    struct Case {
        std::string path, left;
        bool result;
    };
    for (const Case& c : {Case{"/setup.bin", "MZ setup", true}, Case{"/missing.zip", "Not Found", false}}) {
        SCOPED_TRACE(c.path);
        Updater worker(client, server.URL(c.path), file);
        ASSERT_TRUE(runToEnd(worker));
        EXPECT_EQ(worker.Result, c.result);
        EXPECT_EQ(test::ReadFile(file), c.left);
    }
}

TEST_F(UpdaterLoopback, RefusedConnectionEndsTheWorkerWithoutResult) {
    test::RefusedPort refused;
    Updater worker(client, refused.URL("/payload.zip"), file);
    const auto took = runToEnd(worker);
    ASSERT_TRUE(took);
    EXPECT_LT(took->count(), 3);
    EXPECT_FALSE(worker.Result);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(UpdaterLoopback, ProgressRisesToOneHundred) {
    // Sent in slices with pauses, so that the worker is seen on the way.
    const std::string big = archive + std::string(64 * 1024, '\0');
    server.Server.Get("/slow.bin", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            big.size(), "application/octet-stream", [&](size_t offset, size_t, httplib::DataSink& sink) {
                std::this_thread::sleep_for(20ms);
                sink.write(big.data() + offset, std::min<size_t>(8192, big.size() - offset));
                return true;
            });
    });
    Updater worker(client, server.URL("/slow.bin"), file);
    std::vector<double> seen;
    worker.Start();
    while (worker.Running()) {
        seen.push_back(worker.PercentComplete);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(worker.PercentComplete, 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](double value) { return value > 0 && value < 100; }));
}

TEST_F(UpdaterLoopback, ProgressWithoutAnnouncedSizeStaysAtZeroUntilTheEnd) {
    server.Server.Get("/stream.bin", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [](size_t offset, httplib::DataSink& sink) {
                                                  if (offset >= 10 * 1000) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  std::this_thread::sleep_for(20ms);
                                                  const std::string part(1000, 'x');
                                                  sink.write(part.data(), part.size());
                                                  return true;
                                              });
    });
    Updater worker(client, server.URL("/stream.bin"), file);
    std::vector<double> seen;
    worker.Start();
    while (worker.Running()) {
        seen.push_back(worker.PercentComplete);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(worker.Result);
    EXPECT_EQ(worker.PercentComplete, 100);
    // 0 while the data arrives; 100 only once the whole file is in.
    EXPECT_TRUE(
        std::all_of(seen.begin(), seen.end(), [](double value) { return value == 0 || value == 100; }));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(std::count(seen.begin(), seen.end(), 0.0), 2);
}

TEST_F(UpdaterLoopback, DownloadBeyondItsBoundStopsAndLeavesNothing) {
    // An endless body, and one that announces more than the bound: both end without a file.
    server.Server.Get("/endless.bin", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [](size_t, httplib::DataSink& sink) {
                                                  const std::string part(16 * 1024, 'x');
                                                  return sink.write(part.data(), part.size());
                                              });
    });
    const std::string announced(200 * 1024, 'y');
    server.Server.Get("/announced.bin", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(announced, "application/octet-stream");
    });
    for (const std::string path : {"/endless.bin", "/announced.bin"}) {
        SCOPED_TRACE(path);
        Updater worker(client, server.URL(path), file);
        worker.MaximumBytes = 100 * 1024;
        ASSERT_TRUE(runToEnd(worker));
        EXPECT_FALSE(worker.Result);
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(UpdaterLoopback, CancelledDownloadEndsAtOnceWithoutAFile) {
    std::atomic<bool> sending{false};
    server.Server.Get("/endless.bin", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [&](size_t, httplib::DataSink& sink) {
                                                  sending = true;
                                                  std::this_thread::sleep_for(5ms);
                                                  return sink.write("x", 1);
                                              });
    });
    Updater worker(client, server.URL("/endless.bin"), file);
    worker.Start();
    ASSERT_TRUE(waitFor([&] { return sending.load() && fs::exists(file); }, 10s));
    worker.Cancel();
    ASSERT_TRUE(waitFor([&] { return !worker.Running(); }, 2s));
    EXPECT_FALSE(worker.Result);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(UpdaterLoopback, WorkerReleasedDuringTheDownloadStopsAtOnce) {
    server.Server.Get("/endless.bin", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [](size_t, httplib::DataSink& sink) {
                                                  std::this_thread::sleep_for(20ms);
                                                  return sink.write("x", 1);
                                              });
    });
    const auto start = std::chrono::steady_clock::now();
    {
        Updater worker(client, server.URL("/endless.bin"), file);
        worker.Start();
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

} // namespace
