#pragma once
// One instance per bundle identifier and session: a named mutex in the session's namespace
// ("Local\"), held for the life of this object. The first instance keeps a message-only window
// of the identifier's name on a thread of its own; a later start finds it and hands over its
// arguments with WM_COPYDATA.
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Win32Error.h"

namespace VelmoraBundle::win32 {

class SingleInstance {
public:
    using StartHandler = std::function<void(const std::vector<std::string>& arguments)>;

    SingleInstance() = default;
    // Stops listening for later starts and lets the name go.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True: this process is now the one instance, and each later start calls onAnotherStart on
    // the listening thread with the arguments it was given. False: another instance runs and
    // has been handed these arguments (file paths made absolute against this process's folder),
    // and may come to the front.
    bool Claim(const std::string& identifier, const std::vector<std::string>& arguments,
               StartHandler onAnotherStart);
    // The same, for a caller that needs no arguments.
    bool Claim(const std::string& identifier, std::function<void()> onAnotherStart);

    // The kernel object and window names for the identifier (a backslash, which Windows reads
    // as a namespace separator, becomes "_").
    static std::wstring MutexName(const std::string& identifier);
    static std::wstring WindowName(const std::string& identifier);

    // The arguments as the message carries them: each one's UTF-8 bytes and a zero byte.
    static std::string EncodeArguments(const std::vector<std::string>& arguments);
    // Nothing for a message larger than MaximumMessageBytes.
    static std::optional<std::vector<std::string>> DecodeArguments(const void* data, std::size_t size);
    static constexpr std::size_t MaximumMessageBytes = 256 * 1024;

private:
    void listen(std::wstring name, StartHandler onAnotherStart);

    Handle mutex;
    Handle ready;
    DWORD listenerThread = 0;
    std::thread listener;
};

} // namespace VelmoraBundle::win32
