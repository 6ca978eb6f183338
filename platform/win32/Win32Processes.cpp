#include "Win32Processes.h"

#include <cwchar>
#include <cwctype>
#include <stdexcept>

#include "WideText.h"
#include "Win32CommandLine.h"

namespace VelmoraBundle::win32 {

namespace {

constexpr DWORD idleWaitMilliseconds = 2500;

struct Socket {
    SOCKET Value = INVALID_SOCKET;
    ~Socket() {
        if (Value != INVALID_SOCKET) {
            ::closesocket(Value);
        }
    }
};

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    return address;
}

// A job that ends all its processes when its last handle closes.
Handle killOnCloseJob() {
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (!job) {
        return job;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return Handle();
    }
    return job;
}

// The name of a "NAME=value" entry, upper-cased as Windows compares names. A name may start with
// "=" (the drive folders' entries), so the first "=" after the first character ends it.
std::wstring nameOf(const std::wstring& entry) {
    std::wstring name = entry.substr(0, entry.find(L'=', 1));
    for (wchar_t& c : name) {
        c = static_cast<wchar_t>(::towupper(c));
    }
    return name;
}

// The host's environment with the added entries in place of variables of their names, as the
// block that CREATE_UNICODE_ENVIRONMENT takes: entries ending in NUL, and one more NUL.
std::wstring environmentBlock(const std::vector<std::string>& added) {
    std::vector<std::wstring> entries;
    for (const std::string& entry : added) {
        entries.push_back(Widen(entry));
    }
    std::vector<std::wstring> kept;
    if (wchar_t* strings = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = strings; *entry; entry += std::wcslen(entry) + 1) {
            const std::wstring text(entry);
            bool replaced = false;
            for (const std::wstring& own : entries) {
                replaced = replaced || nameOf(own) == nameOf(text);
            }
            if (!replaced) {
                kept.push_back(text);
            }
        }
        ::FreeEnvironmentStringsW(strings);
    }
    kept.insert(kept.end(), entries.begin(), entries.end());
    std::wstring block;
    for (const std::wstring& entry : kept) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

} // namespace

Win32Processes::Win32Processes() {
    WSADATA data{};
    socketsReady = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

Win32Processes::~Win32Processes() {
    std::lock_guard lock(childrenMutex);
    children.clear();
    if (socketsReady) {
        ::WSACleanup();
    }
}

std::int64_t Win32Processes::Start(const std::filesystem::path& executable,
                                   const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment) {
    std::vector<std::wstring> wideArguments;
    for (const std::string& argument : arguments) {
        wideArguments.push_back(Widen(argument));
    }
    // CreateProcessW may write into the command line: it gets a copy of its own.
    std::wstring commandLine = CommandLine(executable.native(), wideArguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    std::wstring variables = environmentBlock(environment);
    Handle job = killOnCloseJob();
    if (!job || !::CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                  CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                                  variables.data(), nullptr, &startup, &created)) {
        return 0;
    }
    Handle process(created.hProcess);
    const Handle thread(created.hThread);
    // Into the job before its first instruction, so that nothing it starts escapes the job.
    if (!::AssignProcessToJobObject(job.Get(), process.Get())) {
        ::TerminateProcess(process.Get(), 1);
        return 0;
    }
    ::ResumeThread(thread.Get());
    ::WaitForInputIdle(process.Get(), idleWaitMilliseconds);
    std::lock_guard lock(childrenMutex);
    children[created.dwProcessId] = Child{std::move(process), std::move(job)};
    return created.dwProcessId;
}

bool Win32Processes::Stop(std::int64_t processId) {
    Child child;
    {
        std::lock_guard lock(childrenMutex);
        const auto found = children.find(static_cast<DWORD>(processId));
        if (found == children.end()) {
            return false;
        }
        child = std::move(found->second);
        children.erase(found);
    }
    const bool running = ::WaitForSingleObject(child.Process.Get(), 0) == WAIT_TIMEOUT;
    const bool terminated = running && ::TerminateProcess(child.Process.Get(), 0);
    // Whatever the child started goes with it, also when the child had ended by itself.
    ::TerminateJobObject(child.Job.Get(), 0);
    ::WaitForSingleObject(child.Process.Get(), 5000);
    return terminated;
}

bool Win32Processes::Ended(std::int64_t processId) {
    std::lock_guard lock(childrenMutex);
    const auto found = children.find(static_cast<DWORD>(processId));
    return found == children.end() || ::WaitForSingleObject(found->second.Process.Get(), 0) != WAIT_TIMEOUT;
}

bool Win32Processes::CanListen(int port) {
    Socket socket{::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    if (socket.Value == INVALID_SOCKET) {
        return false;
    }
    // Without it Windows lets a second socket bind a port that another listens on.
    BOOL exclusive = TRUE;
    ::setsockopt(socket.Value, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
                 sizeof exclusive);
    const sockaddr_in address = loopback(port);
    return ::bind(socket.Value, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           ::listen(socket.Value, 1) == 0;
}

bool Win32Processes::Accepts(int port) {
    Socket socket{::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
    if (socket.Value == INVALID_SOCKET) {
        return false;
    }
    const sockaddr_in address = loopback(port);
    return ::connect(socket.Value, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

std::int64_t Win32Processes::RandomInteger(std::int64_t low, std::int64_t high) {
    if (low > high) {
        throw std::invalid_argument("The lower end of the range is above its upper end.");
    }
    std::lock_guard lock(randomMutex);
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
}

} // namespace VelmoraBundle::win32
