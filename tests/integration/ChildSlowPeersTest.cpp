// Connections to the real demo child that take their time, or come from another user's program:
// none of them may hold the workers that the host's own requests (the heartbeat's HEAD among
// them) need. A request that does not arrive in time is cut off, whether it comes over HTTP or
// HTTPS, and a connection of another local user is closed before anything is read from it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <vector>

#include "platform/posix/UniqueFd.h"
#include "support/DemoChild.h"
#include "totp/AuthCode.h"
#include "totp/TOTP.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;

namespace {

// The child's workers per listener; the tests open more slow connections than this.
constexpr int workers = 192;
// The user "nobody".
constexpr uid_t otherUser = 65534;

int connectTo(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

// Whether the other end has closed the connection, waiting for it at most limit; whatever the
// child writes before (an error answer) is read and passed over.
bool closedWithin(int socket, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd waiting{socket, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        char buffer[512];
        if (::recv(socket, buffer, sizeof buffer, 0) <= 0) {
            return true;
        }
    }
}

struct ChildSlowPeers : ::testing::Test {
    posix::PosixProcesses processes;
    int port = 0;
    int securePort = 0;
    std::int64_t child = 0;
    TOTP codes{test::DemoBundleId};

    void start(std::chrono::milliseconds headTimeout) {
        port = test::FreePort(processes);
        do {
            securePort = test::FreePort(processes);
        } while (securePort == port);
        child =
            processes.Start(test::DemoChildFolder() / "velmorabundleweb",
                            {"--port=" + std::to_string(port), "--secureport=" + std::to_string(securePort),
                             "--headtimeout=" + std::to_string(headTimeout.count())},
                            {});
        ASSERT_GT(child, 0);
        ASSERT_TRUE(test::WaitUntil([&] { return test::AnswersHead(port); }, 5s));
    }
    void TearDown() override {
        if (child > 0) {
            processes.Stop(child);
        }
    }

    // The heartbeat's check, with the time it gives the child.
    bool headAnswered(std::chrono::milliseconds limit) {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(limit);
        client.set_read_timeout(limit);
        const auto result = client.Head("/");
        return result && result->status == 200;
    }
    std::string code() { return AuthCodeEncode(codes.Generate(std::chrono::system_clock::now())); }
};

// The head of an answer without a body, once it has come (empty when it does not come in time).
std::string answerHead(int socket) {
    const timeval limit{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string text;
    char byte = 0;
    while (text.find("\r\n\r\n") == std::string::npos && ::recv(socket, &byte, 1, 0) == 1) {
        text += byte;
    }
    return text;
}

// Each connection sends its opening (after a first request has had its answer, where there is
// one), then a piece every 100 ms (well within httplib's own bound on a single read) for as long
// as the connection stays open.
TEST_F(ChildSlowPeers, ARequestThatTricklesInIsCutOffAtItsDeadline) {
    start(500ms);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string post = "POST /velmorabundle/s HTTP/1.1\r\n" + host + "Bundle-Auth: " + code() +
                             "\r\nContent-Type: application/json\r\n";
    const struct {
        const char* what;
        bool secure;
        std::string answered;
        std::string opening;
        std::string piece;
    } cases[] = {
        {"a head", false, "", "GET / HTTP/1.1\r\n", "X-Slow: 1\r\n"},
        {"an announced body", false, "", post + "Content-Length: 100000\r\n\r\n{", " "},
        {"a chunked body", false, "", post + "Transfer-Encoding: chunked\r\n\r\n1\r\n{\r\n", "1\r\n \r\n"},
        // A TLS record of a ClientHello that announces 512 bytes: the handshake, and so the head
        // it carries, never completes.
        {"a TLS handshake", true, "", std::string("\x16\x03\x01\x02\x00\x01", 6), std::string(1, '\0')},
        {"the next head on a kept connection", false, "HEAD / HTTP/1.1\r\n" + host + "\r\n",
         "GET / HTTP/1.1\r\n", "X-Slow: 1\r\n"},
    };
    for (const auto& item : cases) {
        posix::UniqueFd socket(connectTo(item.secure ? securePort : port));
        ASSERT_TRUE(socket) << item.what;
        if (!item.answered.empty()) {
            ASSERT_EQ(::send(socket.get(), item.answered.data(), item.answered.size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(item.answered.size()));
            ASSERT_EQ(answerHead(socket.get()).rfind("HTTP/1.1 200", 0), 0u) << item.what;
        }
        ASSERT_EQ(::send(socket.get(), item.opening.data(), item.opening.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(item.opening.size()))
            << item.what;
        const bool closed = test::WaitUntil(
            [&] {
                if (closedWithin(socket.get(), 100ms)) {
                    return true;
                }
                ::send(socket.get(), item.piece.data(), item.piece.size(), MSG_NOSIGNAL);
                return false;
            },
            15s);
        EXPECT_TRUE(closed) << item.what;
    }
    EXPECT_TRUE(headAnswered(1s));
}

// Connections that hold every worker with a head they never finish (httplib alone would wait five
// seconds for each of their reads) keep the host's HEAD waiting only until their deadline.
TEST_F(ChildSlowPeers, TheHostsHeadIsAnsweredWhileSlowHeadsOutnumberTheWorkers) {
    start(500ms);
    std::vector<posix::UniqueFd> slow;
    for (int i = 0; i < workers + 20; ++i) {
        slow.emplace_back(connectTo(port));
        ASSERT_TRUE(slow.back()) << i;
        ASSERT_GT(::send(slow.back().get(), "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL), 0) << i;
    }
    EXPECT_TRUE(headAnswered(3s));
}

// Another user's program may see the port; its connections are closed at once, however many it
// opens, and the host's HEAD meanwhile gets its answer within the heartbeat's second. The head
// deadline here is long: only the admission can close them that soon.
TEST_F(ChildSlowPeers, ConnectionsOfAnotherUserAreClosedAtOnce) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can act as another user";
    }
    start(60s);
    std::array<int, 2> ready{};
    ASSERT_EQ(::pipe(ready.data()), 0);
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // Only plain system calls from here on: the test's other threads did not come along.
        ::close(ready[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(otherUser) != 0 || ::setuid(otherUser) != 0) {
            ::_exit(100);
        }
        std::array<int, workers + 20> sockets{};
        for (int& socket : sockets) {
            socket = connectTo(port);
            if (socket < 0 || ::send(socket, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL) <= 0) {
                ::_exit(101);
            }
        }
        const char done = 1;
        ::write(ready[1], &done, 1);
        int open = 0;
        for (const int socket : sockets) {
            // Admitted, a connection would stay for at least httplib's five seconds per read.
            open += closedWithin(socket, 3s) ? 0 : 1;
        }
        ::_exit(open > 0 ? 1 : 0);
    }
    ::close(ready[1]);
    char done = 0;
    EXPECT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    EXPECT_TRUE(headAnswered(1s));
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "100: no other user; 101: no connection; 1: some stayed open";
    // The user's own connection with the same opening is served once its head is complete.
    posix::UniqueFd own(connectTo(port));
    const std::string rest = "Host: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    ASSERT_GT(::send(own.get(), "HEAD / HTTP/1.1\r\n", 17, MSG_NOSIGNAL), 0);
    ASSERT_EQ(::send(own.get(), rest.data(), rest.size(), MSG_NOSIGNAL), static_cast<ssize_t>(rest.size()));
    const timeval limit{5, 0};
    ::setsockopt(own.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char answer[16] = {};
    EXPECT_GT(::recv(own.get(), answer, sizeof answer - 1, MSG_WAITALL), 0);
    EXPECT_EQ(std::string(answer, 12), "HTTP/1.1 200");
}

} // namespace
