// The libsoup HTTP client against a loopback server.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>

#include "platform/gtk/SoupHttpClient.h"
#include "support/HostProcess.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

struct SoupClient : ::testing::Test {
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::vector<std::string> seen; // "METHOD path header body"
    gtk::SoupHttpClient client;

    void SetUp() override {
        const auto record = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            seen.push_back(request.method + " " + request.path + " " +
                           request.get_header_value("Bundle-Auth") + " " +
                           request.get_header_value("Content-Type") + " " + request.body);
            response.status = request.path == "/missing" ? 404 : 200;
            if (request.path == "/slow") {
                std::this_thread::sleep_for(2500ms);
            }
            response.set_content("body of " + request.path, "text/plain");
        };
        server.Get(".*", record);
        server.Post(".*", record);
        server.set_keep_alive_max_count(1);
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    void TearDown() override {
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    std::vector<std::string> Seen() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

TEST_F(SoupClient, SendsHeadersAndContentAndReadsStatusAndBody) {
    auto connection = client.CreateConnection();
    connection->SetRequestHeader("Bundle-Auth", "3132");
    connection->SetRequestContent(R"({"name":"x"})", "application/json");
    EXPECT_EQ(connection->HTTPStatusCode(), 0);
    EXPECT_EQ(connection->Send("POST", url("/velmorabundle/s1"), 5), "body of /velmorabundle/s1");
    EXPECT_EQ(connection->HTTPStatusCode(), 200);
    EXPECT_EQ(Seen(),
              std::vector<std::string>{R"(POST /velmorabundle/s1 3132 application/json {"name":"x"})"});

    auto head = client.CreateConnection();
    EXPECT_EQ(head->Send("HEAD", url("/"), 5), "");
    EXPECT_EQ(head->HTTPStatusCode(), 200);
    auto missing = client.CreateConnection();
    missing->Send("GET", url("/missing"), 5);
    EXPECT_EQ(missing->HTTPStatusCode(), 404);
}

TEST_F(SoupClient, RefusedAndSlowRequestsAreNetworkErrors) {
    auto refused = client.CreateConnection();
    EXPECT_THROW(refused->Send("HEAD", "http://127.0.0.1:9/", 1), NetworkError);
    auto slow = client.CreateConnection();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(slow->Send("GET", url("/slow"), 1), NetworkError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2400ms);
    EXPECT_THROW(client.CreateConnection()->Send("GET", "not a url", 1), NetworkError);
}

TEST_F(SoupClient, AnAsynchronousRequestCompletesAfterItsConnectionIsGone) {
    {
        auto connection = client.CreateConnection();
        connection->SetRequestContent("hello", "text/plain");
        connection->SendAsync("POST", url("/later"), 5);
    }
    EXPECT_TRUE(test::Eventually([&] { return Seen().size() == 1; }, 5s));
    EXPECT_EQ(Seen().front(), "POST /later  text/plain hello");
}

} // namespace
