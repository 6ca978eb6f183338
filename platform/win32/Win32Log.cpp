#include "Win32Log.h"

#include <windows.h>

#include <ctime>
#include <fstream>

#include "WideText.h"
#include "platform/Paths.h"

namespace VelmoraBundle::win32 {

namespace {

const char* priorityName(platform::LogPriority priority) {
    switch (priority) {
    case platform::LogPriority::Critical:
        return "critical";
    case platform::LogPriority::Error:
        return "error";
    case platform::LogPriority::Warning:
        return "warning";
    case platform::LogPriority::Notice:
        return "notice";
    case platform::LogPriority::Info:
        break;
    }
    return "info";
}

} // namespace

void Win32Log::Identify(const std::string& name) {
    std::lock_guard lock(mutex);
    identifier = name;
    if (!userData.empty() && !name.empty()) {
        file = userData / platform::PathFromUtf8(name) / "host.log";
    }
}

std::filesystem::path Win32Log::File() {
    std::lock_guard lock(mutex);
    return file;
}

void Win32Log::Write(platform::LogPriority priority, const std::string& line) {
    std::lock_guard lock(mutex);
    const std::string text = identifier + " " + priorityName(priority) + ": " + line;
    ::OutputDebugStringW(Widen(text + "\n").c_str());
    if (file.empty()) {
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (std::filesystem::file_size(file, error) >= maximumBytes && !error) {
        std::filesystem::path older = file;
        older.replace_filename("host.1.log");
        std::filesystem::rename(file, older, error);
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_s(&utc, &now);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::ofstream(file, std::ios::binary | std::ios::app) << stamp << ' ' << text << "\r\n";
}

} // namespace VelmoraBundle::win32
