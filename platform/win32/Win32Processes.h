#pragma once
// Processes on Windows: every child is started suspended and put into a Job Object of its own
// that kills what it holds when its last handle closes, and only then runs. So the child and all
// that it starts end when the host stops it and when the host ends in any way, killed included.
#include <winsock2.h>

#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <random>

#include "Win32Error.h"
#include "platform/Processes.h"

namespace VelmoraBundle::win32 {

class Win32Processes final : public platform::Processes {
public:
    Win32Processes();
    // Closes every child's job, which ends the children and all they started.
    ~Win32Processes() override;
    Win32Processes(const Win32Processes&) = delete;
    Win32Processes& operator=(const Win32Processes&) = delete;

    // CreateProcessW without a console window, then a wait of up to 2.5 seconds until the child
    // is idle for input (at once for a program without windows). 0 when it could not be started
    // or put into its job.
    // `environment` ("NAME=value" each) replaces the host's variables of the same names (names
    // compared without regard to case, as Windows does).
    std::int64_t Start(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment = {}) override;
    // TerminateProcess of the child, then of its job: what the child started ends with it, and
    // nothing else of the same name does. False for a process this object does not know or
    // that had already ended.
    bool Stop(std::int64_t processId) override;
    bool Ended(std::int64_t processId) override;
    bool CanListen(int port) override;
    bool Accepts(int port) override;
    std::int64_t RandomInteger(std::int64_t low, std::int64_t high) override;

private:
    struct Child {
        Handle Process;
        Handle Job;
    };
    std::mutex childrenMutex;
    std::map<DWORD, Child> children;
    std::mutex randomMutex;
    std::mt19937_64 random{std::random_device{}()};
    bool socketsReady = false;
};

} // namespace VelmoraBundle::win32
