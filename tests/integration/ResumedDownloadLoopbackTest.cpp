// Downloads cut at half their size, continued with the libcurl client against a loopback
// server: one that serves ranges sends the rest (206), one that ignores Range sends the whole
// file again (200), and either way the partial file ends up as the whole release.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "child/ResumableDownload.h"
#include "platform/curl/CurlHttpClient.h"
#include "support/FileText.h"
#include "support/LoopbackServer.h"
#include "support/ScratchFolder.h"
#include "support/SigningKey.h"

using namespace VelmoraBundle;
namespace fs = std::filesystem;

namespace {

std::string randomBytes(std::size_t size) {
    std::mt19937_64 random(7);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// A server that knows nothing of ranges: it answers each request with the whole body (200) and
// notes the request's Range header.
class RangeBlindServer {
public:
    explicit RangeBlindServer(std::string body) : body(std::move(body)) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener, 4) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("Unable to listen on the loopback");
        }
        port = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~RangeBlindServer() {
        // Ends the accept that the thread waits in.
        ::shutdown(listener, SHUT_RDWR);
        thread.join();
        ::close(listener);
    }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(port) + "/whole.bin"; }
    std::vector<std::string> Ranges() {
        std::lock_guard lock(mutex);
        return ranges;
    }

private:
    void serve() {
        while (true) {
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                return;
            }
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = ::read(connection, buffer, sizeof buffer);
                if (got <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(got));
            }
            const auto at = request.find("\r\nRange: ");
            {
                std::lock_guard lock(mutex);
                ranges.push_back(at == std::string::npos
                                     ? ""
                                     : request.substr(at + 9, request.find("\r\n", at + 2) - at - 9));
            }
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                                       "\r\nConnection: close\r\n\r\n" + body;
            for (std::size_t sent = 0; sent < answer.size();) {
                const ssize_t wrote = ::write(connection, answer.data() + sent, answer.size() - sent);
                if (wrote <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(wrote);
            }
            ::close(connection);
        }
    }

    std::string body;
    int listener = -1;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::string> ranges;
};

struct ResumedDownload : ::testing::Test {
    test::ScratchFolder scratch;
    test::LoopbackServer server;
    curl::CurlHttpClient client;
    const std::string release = randomBytes(3 << 20);
    const ReleaseStatement statement = test::SigningKey::Statement(release, "child", 2);
    const fs::path partial = PartialDownloadFile(scratch.Path, statement);
    std::mutex mutex;
    bool cutAtHalf = true;
    // The Range header of each request ("" without one).
    std::vector<std::string> ranges;

    void SetUp() override {
        // cpp-httplib answers a Range request with the part (206).
        server.Server.Get("/ranges.bin",
                          [this](const httplib::Request& request, httplib::Response& response) {
                              if (record(request)) {
                                  cutOff(response);
                                  return;
                              }
                              response.set_content(release, "application/octet-stream");
                          });
        server.Start();
    }

    // Notes the request; true when this answer is to be cut at half.
    bool record(const httplib::Request& request) {
        std::lock_guard lock(mutex);
        ranges.push_back(request.get_header_value("Range"));
        const bool cut = cutAtHalf;
        cutAtHalf = false;
        return cut;
    }

    // Announces the whole release, sends half of it and drops the connection.
    void cutOff(httplib::Response& response) {
        response.set_content_provider(release.size(), "application/octet-stream",
                                      [this](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          const std::size_t half = release.size() / 2;
                                          if (offset >= half) {
                                              return false;
                                          }
                                          return sink.write(release.data() + offset, half - offset);
                                      });
    }

    DownloadEnd download(const std::string& url) {
        return ResumeDownload(client, url, scratch.Path, statement, std::nullopt,
                              [](std::optional<double>) {})
            .End;
    }
};

TEST_F(ResumedDownload, ADownloadCutAtHalfIsContinuedOrStartedOver) {
    // Cut by the server that serves ranges, then continued from it, or from one that does not.
    RangeBlindServer blind(release);
    for (const bool blindServer : {false, true}) {
        SCOPED_TRACE(blindServer ? "server without ranges" : "server with ranges");
        fs::remove(partial);
        {
            std::lock_guard lock(mutex);
            cutAtHalf = true;
            ranges.clear();
        }
        EXPECT_EQ(download(server.URL("/ranges.bin")), DownloadEnd::Cut);
        // What arrived is kept for the next start.
        const auto kept = fs::file_size(partial);
        EXPECT_GT(kept, 0u);
        EXPECT_LE(kept, release.size() / 2);
        EXPECT_TRUE(test::ReadFile(partial) == release.substr(0, kept));

        EXPECT_EQ(download(blindServer ? blind.URL() : server.URL("/ranges.bin")), DownloadEnd::Complete);
        EXPECT_TRUE(test::ReadFile(partial) == release);
        const std::string asked = "bytes=" + std::to_string(kept) + "-";
        std::lock_guard lock(mutex);
        if (blindServer) {
            EXPECT_EQ(ranges, std::vector<std::string>{""});
            EXPECT_EQ(blind.Ranges(), std::vector<std::string>{asked});
        } else {
            EXPECT_EQ(ranges, (std::vector<std::string>{"", asked}));
        }
    }
}

TEST_F(ResumedDownload, AFileThatIsAllInIsNotAskedForAgain) {
    {
        std::lock_guard lock(mutex);
        cutAtHalf = false;
    }
    std::ofstream(partial, std::ios::binary) << release;
    EXPECT_EQ(download(server.URL("/ranges.bin")), DownloadEnd::Complete);
    std::lock_guard lock(mutex);
    EXPECT_TRUE(ranges.empty());
}

} // namespace
