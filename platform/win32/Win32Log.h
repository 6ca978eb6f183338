#pragma once
// The host's log on Windows: each line goes to the debugger (OutputDebugStringW, which tools
// such as DebugView show) and, once the program has its identifier, to "host.log" in its data
// folder, which is moved aside to "host.1.log" when it grows beyond a bound.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/SystemLog.h"

namespace VelmoraBundle::win32 {

class Win32Log final : public platform::SystemLog {
public:
    // userData: the per-user application-data folder that holds the data folders.
    explicit Win32Log(std::filesystem::path userData, std::uintmax_t maximumBytes = 1024 * 1024)
        : userData(std::move(userData)), maximumBytes(maximumBytes) {}
    void Critical(const std::string& line) override { Write(platform::LogPriority::Critical, line); }
    void Write(platform::LogPriority priority, const std::string& line) override;
    void Identify(const std::string& identifier) override;
    // The file that lines are written to; empty until the program is identified.
    std::filesystem::path File();

private:
    std::mutex mutex;
    std::filesystem::path userData;
    std::uintmax_t maximumBytes;
    std::string identifier = "VelmoraBundle";
    std::filesystem::path file;
};

} // namespace VelmoraBundle::win32
