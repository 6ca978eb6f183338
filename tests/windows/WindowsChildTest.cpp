// The Windows demo child, as the build ships it: it starts, answers on its loopback ports (HTTP,
// and HTTPS with its own certificate), cuts off a request that does not arrive in time, and ends
// when the host ends it.
// winsock2.h must come before windows.h, in a block of its own so that sorting keeps it first.
#include <winsock2.h>

#include <windows.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// A port that was free a moment ago: the system's pick for a socket bound to port 0.
int FreePort() {
    const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::closesocket(probe);
    return port;
}

class WindowsChild : public testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override {
        if (process.hProcess) {
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        WSACleanup();
    }

    PROCESS_INFORMATION process{};
};

TEST_F(WindowsChild, StartsAndAnswersHeadOnItsLoopbackPorts) {
    const auto program = std::filesystem::path(VELMORA_BIN_DIR) / "resources" / "compiled" / "windows" /
                         "velmorabundleweb.exe";
    ASSERT_TRUE(std::filesystem::exists(program)) << program;
    const int port = FreePort();
    const int securePort = FreePort();
    ASSERT_NE(port, 0);
    ASSERT_NE(securePort, 0);
    std::wstring command = L"\"" + program.wstring() + L"\" --port=" + std::to_wstring(port) +
                           L" --secureport=" + std::to_wstring(securePort) + L" --headtimeout=500";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                               nullptr, nullptr, &startup, &process))
        << GetLastError();

    // It answers once it listens; until then the connection is refused. It must not end meanwhile.
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(std::chrono::seconds(1));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    httplib::Result result = client.Head("/");
    while (!result && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(WaitForSingleObject(process.hProcess, 0), WAIT_TIMEOUT) << "the child ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        result = client.Head("/");
    }
    ASSERT_TRUE(result) << "no answer on port " << port;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff");

    // Another site's name resolved to loopback is refused.
    const auto foreign = client.Head("/", {{"Host", "example.com"}});
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->status, 403);

    // Both listeners are up once the child answers on one: it binds them before it serves.
    httplib::SSLClient secure("127.0.0.1", securePort);
    secure.enable_server_certificate_verification(false);
    const auto overTls = secure.Head("/");
    ASSERT_TRUE(overTls) << httplib::to_string(overTls.error());
    EXPECT_EQ(overTls->status, 200);

    // A head that never ends is closed at its deadline, well before httplib's own five seconds
    // for a read would.
    const SOCKET slow = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(slow, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string opening = "GET / HTTP/1.1\r\n";
    EXPECT_EQ(::send(slow, opening.data(), static_cast<int>(opening.size()), 0),
              static_cast<int>(opening.size()));
    const DWORD limit = 3000;
    ::setsockopt(slow, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    char byte = 0;
    EXPECT_EQ(::recv(slow, &byte, 1, 0), 0) << WSAGetLastError();
    ::closesocket(slow);

    ASSERT_TRUE(TerminateProcess(process.hProcess, 1));
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
}

} // namespace
