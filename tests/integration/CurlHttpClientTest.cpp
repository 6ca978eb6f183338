// The libcurl client against servers on the loopback interface.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "childapp/SelfSignedCertificate.h"
#include "common/Base64.h"
#include "platform/Errors.h"
#include "platform/curl/CurlHttpClient.h"
#include "support/FileText.h"
#include "support/LoopbackServer.h"
#include "support/ScopedEnvironment.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// What a download's events reported, safe to wait on from the test's thread.
struct DownloadRecord {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    std::optional<int> receivedStatus;
    std::optional<std::string> failure;
    int endings = 0;

    platform::HttpConnection::DownloadEvents Events() {
        platform::HttpConnection::DownloadEvents events;
        events.ReceivingProgressed = [this](std::int64_t received, std::int64_t total) {
            std::lock_guard lock(mutex);
            progress.emplace_back(received, total);
            changed.notify_all();
        };
        events.FileReceived = [this](int status) {
            std::lock_guard lock(mutex);
            receivedStatus = status;
            ++endings;
            changed.notify_all();
        };
        events.Failed = [this](const std::string& message) {
            std::lock_guard lock(mutex);
            failure = message;
            ++endings;
            changed.notify_all();
        };
        return events;
    }

    bool WaitForEnd(std::chrono::milliseconds timeout = 10s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [this] { return endings > 0; });
    }
};

struct CurlClient : ::testing::Test {
    test::ScratchFolder scratch;
    test::LoopbackServer server;
    curl::CurlHttpClient client;
};

TEST_F(CurlClient, SendsHeadersAndContentAndReturnsBodyAndStatus) {
    httplib::Request seen;
    server.Server.Post("/message", [&](const httplib::Request& request, httplib::Response& response) {
        seen = request;
        response.status = 201;
        response.set_content("{\"ok\":true}", "application/json");
    });
    server.Start();

    auto connection = client.CreateConnection();
    connection->SetRequestHeader("Bundle-Auth", "3132333435");
    connection->SetRequestHeader("User-Agent", "VelmoraBundle/1 test");
    connection->SetRequestContent("{\"name\":\"x\"}", "application/json");
    EXPECT_EQ(connection->HTTPStatusCode(), 0);
    EXPECT_EQ(connection->Send("POST", server.URL("/message"), 0), "{\"ok\":true}");
    EXPECT_EQ(connection->HTTPStatusCode(), 201);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, "{\"name\":\"x\"}");
    EXPECT_EQ(seen.get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(seen.get_header_value("Bundle-Auth"), "3132333435");
    EXPECT_EQ(seen.get_header_value("User-Agent"), "VelmoraBundle/1 test");
}

TEST_F(CurlClient, HeadAndErrorStatusesAreAnswersNotFailures) {
    server.Server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("home", "text/plain");
    });
    server.Start();
    struct Case {
        std::string method, path, body;
        int status;
    };
    for (const Case& c : {Case{"HEAD", "/", "", 200}, Case{"GET", "/", "home", 200},
                          Case{"GET", "/missing", "", 404}, Case{"HEAD", "/missing", "", 404}}) {
        SCOPED_TRACE(c.method + " " + c.path);
        auto connection = client.CreateConnection();
        EXPECT_EQ(connection->Send(c.method, server.URL(c.path), 1), c.body);
        EXPECT_EQ(connection->HTTPStatusCode(), c.status);
    }
}

TEST_F(CurlClient, RefusedConnectionAndTimeOutRaiseNetworkErrors) {
    server.Server.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(2500ms);
        response.set_content("late", "text/plain");
    });
    server.Start();
    const test::RefusedPort refused;
    struct Case {
        std::string url;
        double atMostSeconds;
    };
    for (const Case& c : {Case{refused.URL("/"), 1}, Case{server.URL("/slow"), 2}}) {
        SCOPED_TRACE(c.url);
        auto connection = client.CreateConnection();
        const auto start = Clock::now();
        EXPECT_THROW(connection->Send("GET", c.url, 1), NetworkError);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), c.atMostSeconds);
    }
}

TEST_F(CurlClient, ThisMachinesServersAreReachedPastAConfiguredProxy) {
    server.Server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("direct", "text/plain");
    });
    server.Start();
    const test::RefusedPort deadProxyPort;
    const std::string deadProxy = deadProxyPort.URL();
    test::ScopedEnvironment environment;
    environment.Set("http_proxy", deadProxy);
    environment.Set("no_proxy", std::nullopt);
    environment.Set("NO_PROXY", std::nullopt);
    for (const std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        auto connection = client.CreateConnection();
        EXPECT_EQ(connection->Send("GET", "http://" + host + ":" + std::to_string(server.Port) + "/", 2),
                  "direct");
    }
}

TEST_F(CurlClient, RejectsHeadersThatWouldStartAnotherLine) {
    auto connection = client.CreateConnection();
    EXPECT_THROW(connection->SetRequestHeader("User-Agent", "a\r\nX-Injected: 1"), std::invalid_argument);
    EXPECT_THROW(connection->SetRequestHeader("Bad\nName", "1"), std::invalid_argument);
}

TEST_F(CurlClient, OnlyWebSchemesAreFetched) {
    std::ofstream(scratch.Path / "secret") << "local";
    auto connection = client.CreateConnection();
    EXPECT_THROW(connection->Send("GET", "file://" + (scratch.Path / "secret").string(), 1), NetworkError);
}

TEST_F(CurlClient, AsynchronousRequestCompletesAfterTheConnectionIsReleased) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::string body;
    server.Server.Post("/velmorabundle/session", [&](const httplib::Request& request, httplib::Response&) {
        std::this_thread::sleep_for(100ms); // still running when the caller has long let go
        std::lock_guard lock(mutex);
        body = request.body;
        arrived.notify_all();
    });
    server.Start();
    {
        auto connection = client.CreateConnection();
        connection->SetRequestContent("{\"sessionId\":1}", "application/json");
        const auto start = Clock::now();
        connection->SendAsync("POST", server.URL("/velmorabundle/session"), 1);
        EXPECT_LT(Clock::now() - start, 50ms);
    }
    std::unique_lock lock(mutex);
    EXPECT_TRUE(arrived.wait_for(lock, 5s, [&] { return !body.empty(); }));
    EXPECT_EQ(body, "{\"sessionId\":1}");
}

// A body made while it is sent arrives whole, with its length announced; one sent in the
// background is read before, for the caller's reader is gone when it goes out.
TEST_F(CurlClient, StreamedContentArrivesWholeWithItsLength) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<httplib::Request> seen;
    server.Server.Post("/body", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        seen.push_back(request);
        arrived.notify_all();
        response.set_content("ok", "text/plain");
    });
    server.Start();
    std::string content(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>('a' + i % 23);
    }
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "SendAsync" : "Send");
        {
            auto connection = client.CreateConnection();
            std::size_t at = 0;
            connection->SetStreamedRequestContent(
                content.size(),
                [&content, &at](char* buffer, std::size_t room) {
                    const std::size_t count = std::min({room, content.size() - at, std::size_t{1000}});
                    std::memcpy(buffer, content.data() + at, count);
                    at += count;
                    return count;
                },
                "application/octet-stream");
            if (background) {
                connection->SendAsync("POST", server.URL("/body"), 5);
            } else {
                EXPECT_EQ(connection->Send("POST", server.URL("/body"), 5), "ok");
            }
        }
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, 10s, [&] { return seen.size() == (background ? 2u : 1u); }));
        EXPECT_TRUE(seen.back().body == content);
        EXPECT_EQ(seen.back().get_header_value("Content-Length"), std::to_string(content.size()));
        EXPECT_EQ(seen.back().get_header_value("Content-Type"), "application/octet-stream");
    }
}

TEST_F(CurlClient, DownloadFollowsRedirectsAndReportsProgressUpToTheTotal) {
    const std::string content(300 * 1024, 'z');
    server.Server.Get("/latest", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/storage/payload.zip", 302);
        response.set_content("moved", "text/plain");
    });
    server.Server.Get("/storage/payload.zip", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(content, "application/zip");
    });
    server.Start();

    DownloadRecord record;
    auto connection = client.CreateConnection();
    const auto file = scratch.Path / "payload.zip";
    connection->Download("GET", server.URL("/latest"), file, 60, record.Events());
    ASSERT_TRUE(record.WaitForEnd());
    std::lock_guard lock(record.mutex);
    EXPECT_EQ(record.receivedStatus, 200);
    EXPECT_FALSE(record.failure);
    EXPECT_EQ(connection->HTTPStatusCode(), 200);
    EXPECT_EQ(test::ReadFile(file), content);
    ASSERT_FALSE(record.progress.empty());
    for (std::size_t i = 1; i < record.progress.size(); ++i) {
        EXPECT_GT(record.progress[i].first, record.progress[i - 1].first);
    }
    for (const auto& [received, total] : record.progress) {
        EXPECT_EQ(total, static_cast<std::int64_t>(content.size()));
    }
    EXPECT_EQ(record.progress.back().first, static_cast<std::int64_t>(content.size()));
}

TEST_F(CurlClient, DownloadWithoutAnnouncedSizeReportsNoTotal) {
    server.Server.Get("/stream", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [](size_t offset, httplib::DataSink& sink) {
                                                  if (offset < 3 * 4096) {
                                                      const std::string part(4096, 'c');
                                                      sink.write(part.data(), part.size());
                                                  } else {
                                                      sink.done();
                                                  }
                                                  return true;
                                              });
    });
    server.Start();
    DownloadRecord record;
    auto connection = client.CreateConnection();
    connection->Download("GET", server.URL("/stream"), scratch.Path / "stream", 60, record.Events());
    ASSERT_TRUE(record.WaitForEnd());
    std::lock_guard lock(record.mutex);
    EXPECT_EQ(record.receivedStatus, 200);
    EXPECT_EQ(test::ReadFile(scratch.Path / "stream").size(), 3u * 4096);
    ASSERT_FALSE(record.progress.empty());
    for (const auto& [received, total] : record.progress) {
        EXPECT_EQ(total, 0);
    }
}

TEST_F(CurlClient, ErrorStatusBodyIsStoredLikeAnyOther) {
    server.Server.Get("/gone", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("not here", "text/plain");
    });
    server.Start();
    DownloadRecord record;
    auto connection = client.CreateConnection();
    connection->Download("GET", server.URL("/gone"), scratch.Path / "update.exe", 60, record.Events());
    ASSERT_TRUE(record.WaitForEnd());
    std::lock_guard lock(record.mutex);
    EXPECT_EQ(record.receivedStatus, 404);
    EXPECT_EQ(connection->HTTPStatusCode(), 404);
    EXPECT_EQ(test::ReadFile(scratch.Path / "update.exe"), "not here");
}

TEST_F(CurlClient, FailedDownloadEndsWithItsFailureAndKeepsNoFile) {
    // A server that sends part of the body and then nothing for longer than the time-out.
    server.Server.Get("/stall", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(100000, "application/zip",
                                      [](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset > 0) {
                                              std::this_thread::sleep_for(2500ms);
                                              return false;
                                          }
                                          const std::string part(1000, 'p');
                                          sink.write(part.data(), part.size());
                                          return true;
                                      });
    });
    server.Start();
    const test::RefusedPort refused;
    struct Case {
        std::string url;
        double atMostSeconds;
    };
    for (const Case& c : {Case{refused.URL("/payload.zip"), 1}, Case{server.URL("/stall"), 2.4}}) {
        SCOPED_TRACE(c.url);
        DownloadRecord record;
        auto connection = client.CreateConnection();
        const auto file = scratch.Path / "payload.zip";
        const auto start = Clock::now();
        connection->Download("GET", c.url, file, 1, record.Events());
        ASSERT_TRUE(record.WaitForEnd());
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), c.atMostSeconds);
        std::lock_guard lock(record.mutex);
        EXPECT_TRUE(record.failure);
        EXPECT_FALSE(record.receivedStatus);
        EXPECT_EQ(record.endings, 1);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

TEST_F(CurlClient, SlowDownloadCompletesWhileDataKeepsArriving) {
    // Three seconds in all, with data every half second: longer than the one-second time-out.
    server.Server.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(6, "application/zip", [](size_t, size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(500ms);
            sink.write("s", 1);
            return true;
        });
    });
    server.Start();
    DownloadRecord record;
    auto connection = client.CreateConnection();
    connection->Download("GET", server.URL("/slow"), scratch.Path / "slow", 1, record.Events());
    ASSERT_TRUE(record.WaitForEnd());
    std::lock_guard lock(record.mutex);
    EXPECT_EQ(record.receivedStatus, 200);
    EXPECT_EQ(test::ReadFile(scratch.Path / "slow"), "ssssss");
}

TEST_F(CurlClient, DownloadsEndAtTheirDeadlineAndTheirBound) {
    // A byte every fifth of a second, for a minute: never idle, never done in time.
    server.Server.Get("/trickle", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(300, "application/zip", [](size_t, size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(200ms);
            sink.write("t", 1);
            return true;
        });
    });
    server.Server.Get("/ten", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("0123456789", "application/zip");
    });
    server.Server.Get("/empty", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("", "application/zip");
    });
    server.Start();
    struct Case {
        std::string path;
        std::optional<std::int64_t> maximumBytes;
        std::optional<std::chrono::milliseconds> deadline;
        bool received;
    };
    for (const Case& c : {Case{"/trickle", std::nullopt, 1s, false},
                          // 0 is an empty file, not "no bound".
                          Case{"/ten", 0, std::nullopt, false}, Case{"/empty", 0, std::nullopt, true},
                          Case{"/ten", 10, 5s, true}}) {
        SCOPED_TRACE(c.path);
        DownloadRecord record;
        auto events = record.Events();
        events.MaximumBytes = c.maximumBytes;
        events.Deadline = c.deadline;
        const auto file = scratch.Path / "download";
        auto connection = client.CreateConnection();
        connection->Download("GET", server.URL(c.path), file, 60, std::move(events));
        ASSERT_TRUE(record.WaitForEnd());
        std::lock_guard lock(record.mutex);
        EXPECT_EQ(record.receivedStatus.has_value(), c.received) << record.failure.value_or("");
        EXPECT_EQ(std::filesystem::exists(file), c.received);
    }
}

TEST_F(CurlClient, ReleasingTheConnectionEndsTheDownloadWithoutEvents) {
    server.Server.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(20, "application/zip", [](size_t, size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(50ms);
            sink.write("s", 1);
            return true;
        });
    });
    server.Start();
    DownloadRecord record;
    {
        auto connection = client.CreateConnection();
        connection->Download("GET", server.URL("/slow"), scratch.Path / "slow", 60, record.Events());
        std::unique_lock lock(record.mutex);
        ASSERT_TRUE(record.changed.wait_for(lock, 5s, [&] { return !record.progress.empty(); }));
    }
    std::size_t seen;
    {
        std::lock_guard lock(record.mutex);
        seen = record.progress.size();
    }
    std::this_thread::sleep_for(1500ms);
    std::lock_guard lock(record.mutex);
    EXPECT_EQ(record.progress.size(), seen);
    EXPECT_EQ(record.endings, 0);
}

TEST_F(CurlClient, ClientShutDownEndsRunningDownloadsWithTheirFailure) {
    server.Server.Get("/endless", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [](size_t, httplib::DataSink& sink) {
                                                  std::this_thread::sleep_for(20ms);
                                                  return sink.write("x", 1);
                                              });
    });
    server.Start();
    DownloadRecord record;
    auto own = std::make_unique<curl::CurlHttpClient>();
    auto connection = own->CreateConnection();
    connection->Download("GET", server.URL("/endless"), scratch.Path / "endless", 60, record.Events());
    {
        std::unique_lock lock(record.mutex);
        ASSERT_TRUE(record.changed.wait_for(lock, 5s, [&] { return !record.progress.empty(); }));
    }
    own.reset();
    ASSERT_TRUE(record.WaitForEnd(1s));
    std::lock_guard lock(record.mutex);
    EXPECT_TRUE(record.failure);
    EXPECT_FALSE(std::filesystem::exists(scratch.Path / "endless"));
    // A download asked of a client that is gone cannot start.
    EXPECT_THROW(connection->Download("GET", server.URL("/endless"), scratch.Path / "again", 60, {}),
                 NetworkError);
    EXPECT_FALSE(std::filesystem::exists(scratch.Path / "again"));
}

TEST_F(CurlClient, UnwritableDestinationFailsAtOnce) {
    auto connection = client.CreateConnection();
    DownloadRecord record;
    EXPECT_THROW(connection->Download("GET", "http://127.0.0.1:1/x", scratch.Path / "no" / "folder" / "file",
                                      60, record.Events()),
                 IOError);
}

TEST(CurlClientCertificates, ValidationSwitchDecidesAboutSelfSignedCertificates) {
    const auto certificate = childapp::MakeSelfSignedCertificate();
    test::LoopbackServer server(certificate.Certificate.get(), certificate.PrivateKey.get());
    server.Server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secure", "text/plain");
    });
    server.Start();
    curl::CurlHttpClient client;

    auto checked = client.CreateConnection();
    EXPECT_THROW(checked->Send("GET", server.URL("/", "https"), 2), NetworkError);

    auto unchecked = client.CreateConnection();
    unchecked->SetCertificateValidation(false);
    EXPECT_EQ(unchecked->Send("GET", server.URL("/", "https"), 2), "secure");
    EXPECT_EQ(unchecked->HTTPStatusCode(), 200);

    // The switch belongs to its connection: the next one checks again.
    auto next = client.CreateConnection();
    EXPECT_THROW(next->Send("HEAD", server.URL("/", "https"), 2), NetworkError);
}

// The pin of a certificate's public key, worked out here on its own for comparison.
std::string pinOf(X509* certificate) {
    unsigned char* der = nullptr;
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(certificate), &der);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(der, static_cast<std::size_t>(length), digest);
    OPENSSL_free(der);
    return "sha256//" + Base64Encode(std::string(reinterpret_cast<const char*>(digest), sizeof digest));
}

TEST(CurlClientCertificates, ThePinOfTheServersKeyIsLearnedAndThenAloneAccepted) {
    const auto certificate = childapp::MakeSelfSignedCertificate();
    test::LoopbackServer server(certificate.Certificate.get(), certificate.PrivateKey.get());
    server.Server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secure", "text/plain");
    });
    server.Start();
    curl::CurlHttpClient client;

    auto first = client.CreateConnection();
    EXPECT_EQ(first->PeerPublicKeyPin(), "");
    first->SetCertificateValidation(false);
    first->Send("HEAD", server.URL("/", "https"), 2);
    const std::string pin = first->PeerPublicKeyPin();
    EXPECT_EQ(pin, pinOf(certificate.Certificate.get()));

    // Pinned, the certificate that nobody vouches for is accepted, validation left on.
    auto pinned = client.CreateConnection();
    pinned->SetPinnedPublicKey(pin);
    EXPECT_EQ(pinned->Send("GET", server.URL("/", "https"), 2), "secure");

    // Another server's key is refused although validation is off.
    const auto other = childapp::MakeSelfSignedCertificate();
    auto wrong = client.CreateConnection();
    wrong->SetCertificateValidation(false);
    wrong->SetPinnedPublicKey(pinOf(other.Certificate.get()));
    EXPECT_THROW(wrong->Send("GET", server.URL("/", "https"), 2), NetworkError);
}

TEST(CurlClientCertificates, PlainHttpShowsNoKey) {
    test::LoopbackServer server;
    server.Server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("plain", "text/plain");
    });
    server.Start();
    curl::CurlHttpClient client;
    auto connection = client.CreateConnection();
    EXPECT_EQ(connection->Send("GET", server.URL("/"), 2), "plain");
    EXPECT_EQ(connection->PeerPublicKeyPin(), "");
}

} // namespace
