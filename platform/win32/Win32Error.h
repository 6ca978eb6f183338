#pragma once
// Win32 error codes as the IOError numbers (errno values) that the core tells apart, with the
// system's own message text.
#include <windows.h>

#include <cerrno>
#include <string>
#include <utility>

#include "WideText.h"
#include "platform/Errors.h"

namespace VelmoraBundle::win32 {

inline int ErrnoFromError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_CANT_RESOLVE_FILENAME:
        return ELOOP;
    default:
        return EINVAL;
    }
}

inline std::string ErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD size = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = size && text ? std::wstring(text, size) : L"Error " + std::to_wstring(error);
    ::LocalFree(text);
    while (!message.empty() &&
           (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
        message.pop_back();
    }
    return Narrow(message);
}

[[noreturn]] inline void RaiseError(DWORD error) {
    throw IOError(ErrnoFromError(error), ErrorText(error));
}

[[noreturn]] inline void RaiseLastError() {
    RaiseError(::GetLastError());
}

// A kernel handle, closed when it goes away.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    ~Handle() {
        if (handle) {
            ::CloseHandle(handle);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : handle(other.handle) { other.handle = nullptr; }
    Handle& operator=(Handle&& other) noexcept {
        std::swap(handle, other.handle);
        return *this;
    }
    HANDLE Get() const { return handle; }
    // Gives the handle up to the caller, who closes it.
    HANDLE Release() {
        HANDLE released = handle;
        handle = nullptr;
        return released;
    }
    explicit operator bool() const { return handle != nullptr; }

private:
    HANDLE handle = nullptr;
};

} // namespace VelmoraBundle::win32
