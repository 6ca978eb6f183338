#pragma once
// One instance per bundle identifier and session: a named mutex in the session's namespace
// ("Local\"), held for the life of this object. A later start signals a named event instead,
// which the first instance waits for on a thread of its own.
#include <functional>
#include <string>
#include <thread>

#include "Win32Error.h"

namespace VelmoraBundle::win32 {

class SingleInstance {
public:
    SingleInstance() = default;
    // Stops waiting for later starts and lets the name go.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True: this process is now the one instance, and each later start calls onAnotherStart on
    // the waiting thread. False: another instance runs and has been told of this start.
    bool Claim(const std::string& identifier, std::function<void()> onAnotherStart);

    // The kernel object names for the identifier (a backslash, which Windows reads as a
    // namespace separator, becomes "_").
    static std::wstring MutexName(const std::string& identifier);
    static std::wstring EventName(const std::string& identifier);

private:
    Handle mutex;
    Handle started;
    Handle stopping;
    std::thread waiter;
};

} // namespace VelmoraBundle::win32
