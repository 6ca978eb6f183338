// Posts to the real demo child that do not come from its host, or that no host would write: the
// child's port is open to every local user. However deep, large or many at once they are, the
// child lives, refuses the bad ones with a 4xx, and goes on answering HEAD and the page.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/posix/UniqueFd.h"
#include "support/DemoChild.h"
#include "totp/AuthCode.h"
#include "totp/TOTP.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

constexpr std::size_t MiB = 1024 * 1024;
// Under AddressSanitizer the child is built with it too, and its allocator's quarantine makes the
// process's size say nothing about what the child holds.
#ifdef __SANITIZE_ADDRESS__
constexpr bool realAllocator = false;
#else
constexpr bool realAllocator = true;
#endif

const std::string secret = "5f0c1e9a7b3d2c4e6f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6";

// Arrays nested that deep around a number.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + "0" + std::string(depth, ']');
}

struct ChildHostilePosts : ::testing::Test {
    posix::PosixProcesses processes;
    int port = 0;
    std::int64_t child = 0;
    TOTP codes{test::DemoBundleId};

    void SetUp() override {
        port = test::FreePort(processes);
        child = processes.Start(test::DemoChildFolder() / "velmorabundleweb",
                                {"--port=" + std::to_string(port)}, {"VELMORA_BUNDLE_SECRET=" + secret});
        ASSERT_GT(child, 0);
        ASSERT_TRUE(test::WaitUntil([&] { return test::AnswersHead(port); }, 5s));
    }
    void TearDown() override { processes.Stop(child); }

    std::string code() { return AuthCodeEncode(codes.Generate(std::chrono::system_clock::now())); }
    // The headers of the host's own posts.
    httplib::Headers host() { return {{"Bundle-Auth", code()}, {"Bundle-Secret", secret}}; }
    int post(const httplib::Headers& headers, const std::string& body, const std::string& session = "s") {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30s);
        client.set_write_timeout(30s);
        const auto result =
            client.Post(("/velmorabundle/" + session).c_str(), headers, body, "application/json");
        return result ? result->status : -1;
    }
    std::size_t peakMemory() {
        std::ifstream status("/proc/" + std::to_string(child) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmHWM:", 0) == 0) {
                return std::stoull(line.substr(6)) * 1024;
            }
        }
        return 0;
    }
};

TEST_F(ChildHostilePosts, BadPostsAreRefusedAndTheChildAnswersOn) {
    auto systemData = host();
    systemData.emplace("Bundle-Data", "True");
    const std::string padding(70 * 1024, 'x');
    const std::string envelope = R"({"name":"n","data":{}})";
    const struct {
        const char* what;
        httplib::Headers headers;
        std::string body;
        int status;
    } cases[] = {
        {"system data nested 100,000 deep", systemData,
         R"({"name":"VelmoraBundle","system":)" + nested(100000) + "}", 400},
        {"a message over 64 KiB with a nested name", host(),
         R"({"name":)" + nested(100) + R"(,"data":{"text":")" + padding + R"("}})", 400},
        {"a message over 64 KiB nested 300 deep", host(),
         R"({"name":"n","data":{"text":")" + padding + R"(","deep":)" + nested(300) + "}}", 400},
        {"a message over 64 KiB whose name is not UTF-8", host(),
         "{\"name\":\"\xff\",\"data\":{\"text\":\"" + padding + "\"}}", 400},
        {"a nested id", host(), R"({"name":"n","id":{"a":{"b":[1]}},"data":{}})", 400},
        {"a nested id over 64 KiB", host(), R"({"name":"n","id":[1],"data":{"text":")" + padding + R"("}})",
         400},
        {"no secret", {{"Bundle-Auth", code()}}, envelope, 401},
        {"a wrong secret",
         {{"Bundle-Auth", code()}, {"Bundle-Secret", std::string(secret.size(), '0')}},
         envelope,
         401},
        {"the secret without a code", {{"Bundle-Secret", secret}}, envelope, 401},
        {"the host's post", host(), envelope, 200},
        {"the host's post with a numbered id", host(), R"({"name":"n","id":7,"data":{}})", 200},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(post(item.headers, item.body), item.status) << item.what;
        EXPECT_TRUE(test::AnswersHead(port)) << item.what;
    }
}

// One chunked post on a raw socket, its body made as it is sent; returns the answer's status.
int postChunked(int port, const httplib::Headers& headers, std::size_t size) {
    posix::UniqueFd socket(::socket(AF_INET, SOCK_STREAM, 0));
    const timeval limit{120, 0};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        return -1;
    }
    const auto sendAll = [&](const std::string& text) {
        for (std::size_t sent = 0; sent < text.size();) {
            const ssize_t count = ::send(socket.get(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(count);
        }
        return true;
    };
    std::string head = "POST /velmorabundle/s HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                       "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n";
    for (const auto& [name, value] : headers) {
        head += name + ": " + value + "\r\n";
    }
    if (!sendAll(head + "\r\n")) {
        return -1;
    }
    std::ostringstream header;
    header << std::hex << MiB << "\r\n";
    const std::string chunk = header.str() + std::string(MiB, 'x') + "\r\n";
    for (std::size_t sent = 0; sent < size; sent += MiB) {
        if (!sendAll(chunk)) {
            break; // the child may answer and close before the end
        }
    }
    sendAll("0\r\n\r\n");
    char answer[64] = {};
    const ssize_t got = ::recv(socket.get(), answer, sizeof answer - 1, 0);
    int status = -1;
    return got > 0 && std::sscanf(answer, "HTTP/1.%*d %d", &status) == 1 ? status : -1;
}

// Chunked bodies announce no size; they wait for their turn as announced large ones do, so that
// the large bodies in memory are one at a time however many arrive.
TEST_F(ChildHostilePosts, TwentyChunkedBodiesOf200MiBAtOnceAreTakenInOneAtATime) {
    constexpr int bodies = 20;
    std::vector<int> statuses(bodies, 0);
    std::vector<std::thread> senders;
    for (int i = 0; i < bodies; ++i) {
        senders.emplace_back([&, i] { statuses[i] = postChunked(port, host(), 200 * MiB); });
    }
    for (auto& sender : senders) {
        sender.join();
    }
    for (int i = 0; i < bodies; ++i) {
        EXPECT_EQ(statuses[i], 400) << i; // not JSON
    }
    EXPECT_TRUE(test::AnswersHead(port));
    if (realAllocator) {
        // One body of 200 MiB, twice while its storage grows, and the program's own size.
        EXPECT_LT(peakMemory(), 2 * 256 * MiB + 48 * MiB) << peakMemory() / MiB << " MiB";
    }
}

// Anybody on the computer can open streams (the code is the public bundle identifier's), but
// only the page knows its session, the one the host posts to: theirs go first when room is needed.
TEST_F(ChildHostilePosts, StreamsOfOtherSessionsCannotPushThePagesStreamOut) {
    const auto events = [&](const std::string& session) {
        return "/velmorabundle/events/" + session + "?auth=" + code();
    };
    test::EventStream page(port, events("page"));
    ASSERT_EQ(page.Status(), 200);
    auto systemData = host();
    systemData.emplace("Bundle-Data", "True");
    ASSERT_EQ(post(systemData, R"({"name":"VelmoraBundle"})", "page"), 200);
    ASSERT_EQ(page.Events(1).size(), 1u);

    std::vector<std::unique_ptr<test::EventStream>> others;
    for (int i = 0; i < 140; ++i) {
        others.push_back(std::make_unique<test::EventStream>(port, events("other-" + std::to_string(i))));
        ASSERT_EQ(others.back()->Status(), 200) << i;
    }
    ASSERT_EQ(post(host(), R"({"name":"n","data":{}})", "page"), 200);
    EXPECT_EQ(page.Events(2).size(), 2u);
    EXPECT_FALSE(page.Ended(0ms));
    EXPECT_TRUE(test::AnswersHead(port));
}

} // namespace
