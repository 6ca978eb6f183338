// The system log over the real syslog(3): the lines, the identifier they carry and their severity.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/posix/SyslogLog.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;

namespace {

// Sends the standard error stream to a file while it lives.
class CapturedStandardError {
public:
    explicit CapturedStandardError(const std::filesystem::path& file) : file(file) {
        std::fflush(stderr);
        saved = dup(STDERR_FILENO);
        int target = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(target, STDERR_FILENO);
        close(target);
    }
    ~CapturedStandardError() { restore(); }
    std::string Text() {
        restore();
        std::ifstream stream(file);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }

private:
    void restore() {
        if (saved >= 0) {
            std::fflush(stderr);
            dup2(saved, STDERR_FILENO);
            close(saved);
            saved = -1;
        }
    }
    std::filesystem::path file;
    int saved = -1;
};

// Stands in for the system's log daemon on a machine that has none, so that the datagrams
// syslog(3) sends can be read. Machines with a log daemon keep theirs and skip these checks.
class LogSocket {
public:
    static constexpr const char* path = "/dev/log";
    LogSocket() {
        if (std::filesystem::exists(path)) {
            return;
        }
        int handle = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
        if (handle < 0 || bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            if (handle >= 0) {
                close(handle);
            }
            return;
        }
        timeval timeout{2, 0};
        setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        socketHandle = handle;
    }
    ~LogSocket() {
        if (socketHandle >= 0) {
            close(socketHandle);
            unlink(path);
        }
    }
    LogSocket(const LogSocket&) = delete;
    LogSocket& operator=(const LogSocket&) = delete;
    bool Listening() const { return socketHandle >= 0; }
    std::optional<std::string> Receive() {
        char buffer[4096];
        ssize_t size = recv(socketHandle, buffer, sizeof buffer, 0);
        return size < 0 ? std::nullopt : std::optional<std::string>(std::string(buffer, size));
    }

private:
    int socketHandle = -1;
};

TEST(SyslogLog, LinesCarryTheBundleIdentifierOnceItIsKnown) {
    test::ScratchFolder scratch;
    CapturedStandardError captured(scratch.Path / "stderr.txt");
    {
        posix::SyslogLog log("velmora-start", true);
        log.Critical("Failed to open database: file is not a database");
        log.Identify("com.example.logtest");
        log.Critical("Unabled to read database schema version: disk I/O error");
    }
    const std::string text = captured.Text();
    const std::string pid = "[" + std::to_string(getpid()) + "]: ";
    EXPECT_NE(text.find("velmora-start" + pid + "Failed to open database: file is not a database\n"),
              std::string::npos)
        << text;
    EXPECT_NE(
        text.find("com.example.logtest" + pid + "Unabled to read database schema version: disk I/O error\n"),
        std::string::npos)
        << text;
}

TEST(SyslogLog, LinesReachTheSystemLogAtCriticalSeverity) {
    LogSocket daemon;
    if (!daemon.Listening()) {
        GTEST_SKIP() << "the machine has its own log daemon";
    }
    posix::SyslogLog log("com.example.logtest");
    const std::string line = "Database update failed. Reverting changes. no such table: missing";
    log.Critical(line);
    // Other programs running meanwhile may log too: look for this process's line.
    const std::string expected = "com.example.logtest[" + std::to_string(getpid()) + "]: " + line;
    std::optional<std::string> datagram;
    while ((datagram = daemon.Receive()) && datagram->find(expected) == std::string::npos) {
    }
    ASSERT_TRUE(datagram.has_value()) << "no datagram with: " << expected;
    // Facility user (8) plus severity critical (2).
    EXPECT_EQ(datagram->rfind("<10>", 0), 0u) << *datagram;
}

// Each priority reaches the system log as its own severity: {priority, syslog severity}.
class SyslogLogPriority : public ::testing::TestWithParam<std::pair<platform::LogPriority, int>> {};

TEST_P(SyslogLogPriority, LinesKeepTheirSeverity) {
    LogSocket daemon;
    if (!daemon.Listening()) {
        GTEST_SKIP() << "the machine has its own log daemon";
    }
    const auto [priority, severity] = GetParam();
    posix::SyslogLog log("com.example.logtest");
    const std::string line = "priority check " + std::to_string(severity);
    log.Write(priority, line);
    const std::string expected = "com.example.logtest[" + std::to_string(getpid()) + "]: " + line;
    std::optional<std::string> datagram;
    while ((datagram = daemon.Receive()) && datagram->find(expected) == std::string::npos) {
    }
    ASSERT_TRUE(datagram.has_value()) << "no datagram with: " << expected;
    // Facility user (8 = 1 << 3) plus the severity.
    const std::string prefix = "<" + std::to_string(8 + severity) + ">";
    EXPECT_EQ(datagram->rfind(prefix, 0), 0u) << *datagram;
}

INSTANTIATE_TEST_SUITE_P(Priorities, SyslogLogPriority,
                         ::testing::Values(std::pair{platform::LogPriority::Critical, 2},
                                           std::pair{platform::LogPriority::Error, 3},
                                           std::pair{platform::LogPriority::Warning, 4},
                                           std::pair{platform::LogPriority::Notice, 5},
                                           std::pair{platform::LogPriority::Info, 6}),
                         [](const auto& info) { return "Severity" + std::to_string(info.param.second); });

} // namespace
