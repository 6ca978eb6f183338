// The file interface over Win32 file handles, with wide names. Files are shared for reading,
// writing and deletion, as POSIX files are: the installer removes a download's name while it
// still reads the open file.
#include "platform/File.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "Win32Error.h"
#include "platform/Errors.h"

namespace VelmoraBundle::platform {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Raises the refusal of a folder; other items are checked once open.
void refuseFolder(const std::filesystem::path& file) {
    const DWORD attributes = ::GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw IOError(EISDIR, std::strerror(EISDIR));
    }
}

// Opens and checks that what was opened is a file on a disk, not a device, pipe or console.
std::intptr_t openRegular(const std::filesystem::path& file, DWORD access, DWORD disposition, DWORD flags) {
    refuseFolder(file);
    win32::Handle opened(::CreateFileW(file.c_str(), access, shareAll, nullptr, disposition,
                                       FILE_ATTRIBUTE_NORMAL | flags, nullptr));
    if (!opened) {
        win32::RaiseLastError();
    }
    if (::GetFileType(opened.Get()) != FILE_TYPE_DISK) {
        throw IOError(EINVAL, "Not a regular file.");
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(opened.Get(), &information)) {
        win32::RaiseLastError();
    }
    if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        throw IOError(EISDIR, std::strerror(EISDIR));
    }
    if ((flags & FILE_FLAG_OPEN_REPARSE_POINT) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        throw IOError(ELOOP, "The file is a link.");
    }
    return reinterpret_cast<std::intptr_t>(opened.Release());
}

} // namespace

File::~File() {
    if (handle != closed) {
        ::CloseHandle(handleOf(handle));
    }
}

void File::Close() {
    const HANDLE closing = handleOf(handle);
    const bool open = handle != closed;
    handle = closed;
    if (open && !::CloseHandle(closing)) {
        win32::RaiseLastError();
    }
}

File File::OpenForReading(const std::filesystem::path& file) {
    return File(openRegular(file, GENERIC_READ, OPEN_EXISTING, 0));
}

File File::OpenOwnFile(const std::filesystem::path& file) {
    return File(openRegular(file, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
}

File File::OpenForWriting(const std::filesystem::path& file) {
    File opened(openRegular(file, GENERIC_WRITE, OPEN_ALWAYS, 0));
    if (!::SetEndOfFile(handleOf(opened.handle))) {
        win32::RaiseLastError();
    }
    return opened;
}

std::uint64_t File::Size() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handleOf(handle), &size)) {
        win32::RaiseLastError();
    }
    return size.QuadPart > 0 ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

std::size_t File::ReadSome(char* buffer, std::size_t size) const {
    std::size_t filled = 0;
    while (filled < size) {
        const DWORD asked =
            static_cast<DWORD>(std::min<std::size_t>(size - filled, std::numeric_limits<DWORD>::max() / 2));
        DWORD count = 0;
        if (!::ReadFile(handleOf(handle), buffer + filled, asked, &count, nullptr)) {
            win32::RaiseLastError();
        }
        if (count == 0) {
            break;
        }
        filled += count;
    }
    return filled;
}

void File::WriteAll(std::string_view bytes) const {
    while (!bytes.empty()) {
        const DWORD asked =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size(), std::numeric_limits<DWORD>::max() / 2));
        DWORD count = 0;
        if (!::WriteFile(handleOf(handle), bytes.data(), asked, &count, nullptr)) {
            win32::RaiseLastError();
        }
        bytes.remove_prefix(count);
    }
}

std::int64_t File::Seek(std::int64_t offset, Origin origin) const {
    const DWORD method = origin == Origin::Begin     ? FILE_BEGIN
                         : origin == Origin::Current ? FILE_CURRENT
                                                     : FILE_END;
    LARGE_INTEGER distance{};
    distance.QuadPart = offset;
    LARGE_INTEGER position{};
    if (!::SetFilePointerEx(handleOf(handle), distance, &position, method)) {
        win32::RaiseLastError();
    }
    return position.QuadPart;
}

} // namespace VelmoraBundle::platform
