#include "Win32FileLocks.h"

#include <windows.h>

#include "Win32Error.h"

namespace VelmoraBundle::win32 {

namespace {

class HeldLock final : public platform::FileLock {
public:
    explicit HeldLock(Handle file) : file(std::move(file)) {}

private:
    Handle file;
};

} // namespace

std::unique_ptr<platform::FileLock> Win32FileLocks::TryLock(const std::filesystem::path& file) {
    Handle opened(::CreateFileW(file.wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!opened) {
        RaiseLastError();
    }
    OVERLAPPED start{};
    if (!::LockFileEx(opened.Get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &start)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            return nullptr;
        }
        RaiseError(error);
    }
    return std::make_unique<HeldLock>(std::move(opened));
}

} // namespace VelmoraBundle::win32
