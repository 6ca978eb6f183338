// The download worker on the fake platform: what stays in its file, and its outcome.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "child/UpdateDownload.h"
#include "child/Updater.h"
#include "platform/fake/FakePlatform.h"
#include "support/FileText.h"
#include "support/ScratchFolder.h"
#include "support/ZipBuilder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

bool finishes(const Updater& worker) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (worker.Running()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct Worker : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakePlatform platform{scratch.Path};
    fs::path file = scratch.Path / "payload.zip";

    void answer(fake::FakeResponse response) {
        platform.HttpClient.Responder = [response](const fake::FakeRequest&) { return response; };
    }
};

TEST_F(Worker, OutcomeAndFileFollowTheResponse) {
    struct Case {
        std::string what;
        fake::FakeResponse response;
        bool result;
        std::optional<std::string> left; // the file's content afterwards, none when it is gone
    };
    const std::string archive = test::ZipBytes({test::ZipFile("unpacked.txt", "inside")});
    // It only downloads: an archive stays packed for its creator to check.
    for (const Case& c : {Case{"archive", {200, archive}, true, archive},
                          Case{"installer", {200, "MZ setup"}, true, "MZ setup"},
                          Case{"error status", {404, "Not Found"}, false, "Not Found"},
                          Case{"refused", {0, "", true}, false, std::nullopt}}) {
        SCOPED_TRACE(c.what);
        fs::remove(scratch.Path / "unpacked.txt");
        fs::remove(file);
        answer(c.response);
        Updater worker(platform.HttpClient, "https://updates.example/file", file);
        worker.Start();
        ASSERT_TRUE(finishes(worker));
        EXPECT_EQ(worker.Result, c.result);
        EXPECT_EQ(fs::exists(file), c.left.has_value());
        if (c.left) {
            EXPECT_EQ(test::ReadFile(file), *c.left);
        }
        EXPECT_FALSE(fs::exists(scratch.Path / "unpacked.txt"));
        if (!c.response.NetworkError) {
            EXPECT_EQ(worker.PercentComplete, 100);
        }
        const auto request = platform.HttpClient.Requests().back();
        EXPECT_EQ(request.Method, "GET");
        EXPECT_EQ(request.TimeoutSeconds, 60);
        EXPECT_TRUE(request.Headers.empty());
        EXPECT_TRUE(request.CertificateValidation);
    }
}

TEST_F(Worker, WithoutURLOrPathItEndsAtOnceWithoutResult) {
    for (const auto& [url, path] :
         {std::pair<std::string, std::optional<fs::path>>{"", file},
          std::pair<std::string, std::optional<fs::path>>{"https://u/x", std::nullopt}}) {
        Updater worker(platform.HttpClient, url, path);
        EXPECT_TRUE(worker.url.empty());
        EXPECT_FALSE(worker.path);
        worker.Start();
        ASSERT_TRUE(finishes(worker));
        EXPECT_FALSE(worker.Result);
    }
    EXPECT_TRUE(platform.HttpClient.Requests().empty());
}

TEST_F(Worker, DownloadOverItsBoundFailsAndLeavesNothing) {
    struct Case {
        std::optional<std::int64_t> bound;
        std::size_t size;
        bool result;
    };
    // A bound of 0 is an empty file, not the absence of a bound.
    for (const Case& c : {Case{999, 1000, false}, Case{1000, 1000, true}, Case{0, 1000, false},
                          Case{0, 0, true}, Case{std::nullopt, 1000, true}}) {
        const auto& [bound, size, result] = c;
        SCOPED_TRACE(bound.value_or(-1));
        fs::remove(file);
        answer({200, std::string(size, 'x')});
        Updater worker(platform.HttpClient, "https://updates.example/file", file);
        worker.MaximumBytes = bound;
        worker.Start();
        ASSERT_TRUE(finishes(worker));
        EXPECT_EQ(worker.Result, result);
        EXPECT_EQ(fs::exists(file), result);
    }
}

TEST_F(Worker, ProgressIsTheShareOfTheAnnouncedTotal) {
    Updater worker(platform.HttpClient, "https://u/x", file);
    EXPECT_EQ(worker.PercentComplete, 0);
    worker.onReceivingProgress(250, 1000);
    EXPECT_DOUBLE_EQ(worker.PercentComplete, 25);
    worker.onReceivingProgress(1, 3);
    EXPECT_DOUBLE_EQ(worker.PercentComplete, 100.0 / 3);
    worker.onReceivingProgress(1000, 1000);
    EXPECT_DOUBLE_EQ(worker.PercentComplete, 100);

    Updater unknown(platform.HttpClient, "https://u/x", file);
    unknown.onReceivingProgress(5000, 0);
    EXPECT_EQ(unknown.PercentComplete, 0);
}

TEST(ProgressReports, AChangedValueAtMostOnceATenthOfASecond) {
    struct Reading {
        int atMilliseconds;
        double percent;
        bool due;
    };
    ProgressReports reports(100ms);
    const auto start = ProgressReports::Clock::now();
    for (const Reading& r :
         {Reading{0, 0, true}, Reading{10, 0, false}, Reading{20, 5, false}, Reading{100, 5, true},
          Reading{150, 6, false}, Reading{250, 6, true}, Reading{1000, 6, false}, Reading{1001, 7, true}}) {
        EXPECT_EQ(reports.Due(r.percent, start + std::chrono::milliseconds(r.atMilliseconds)), r.due)
            << r.atMilliseconds << " ms, " << r.percent << " %";
    }
}

} // namespace
