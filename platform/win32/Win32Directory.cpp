// Folder listings with FindFirstFileExW: the search itself carries each child's attributes, size
// and dates, so most children need no call of their own. A link (reparse point) is described by
// what it points at, as on POSIX.
#include "platform/Directory.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "WideText.h"
#include "Win32Error.h"
#include "platform/Errors.h"

namespace VelmoraBundle::platform {

namespace {

struct FindCloser {
    void operator()(HANDLE search) const { ::FindClose(search); }
};

std::time_t unixTime(const FILETIME& time) {
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    constexpr std::uint64_t epoch = 116444736000000000ULL; // 1970-01-01 in 100 ns steps since 1601
    return ticks < epoch ? 0 : static_cast<std::time_t>((ticks - epoch) / 10000000ULL);
}

bool hasExtension(const std::wstring& name, const wchar_t* extension) {
    const std::size_t length = std::wcslen(extension);
    return name.size() > length && _wcsicmp(name.c_str() + name.size() - length, extension) == 0;
}

} // namespace

struct DirectoryReader::State {
    std::wstring Folder; // with a trailing separator
    std::unique_ptr<void, FindCloser> Search;
    WIN32_FIND_DATAW Found{};
    bool Pending = false; // Found holds a child not yet handed out
    // Owners by their SID text: a folder of thousands of files has few owners.
    std::map<std::wstring, std::string> Owners;

    std::string owner(const std::wstring& path) {
        PSID sid = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (::GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid, nullptr,
                                    nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
            return {};
        }
        std::string name;
        wchar_t* sidText = nullptr;
        if (::ConvertSidToStringSidW(sid, &sidText)) {
            const std::wstring key = sidText;
            ::LocalFree(sidText);
            auto found = Owners.find(key);
            if (found == Owners.end()) {
                wchar_t account[256];
                wchar_t domain[256];
                DWORD accountSize = 256;
                DWORD domainSize = 256;
                SID_NAME_USE use;
                std::string text = win32::Narrow(key);
                if (::LookupAccountSidW(nullptr, sid, account, &accountSize, domain, &domainSize, &use)) {
                    text = win32::Narrow(account);
                }
                found = Owners.emplace(key, std::move(text)).first;
            }
            name = found->second;
        }
        ::LocalFree(descriptor);
        return name;
    }
};

DirectoryReader::DirectoryReader(const std::filesystem::path& folder) : state(std::make_unique<State>()) {
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        win32::RaiseLastError();
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw IOError(ENOTDIR, std::strerror(ENOTDIR));
    }
    state->Folder = folder.native();
    if (state->Folder.empty() || (state->Folder.back() != L'\\' && state->Folder.back() != L'/')) {
        state->Folder += L'\\';
    }
    const std::wstring pattern = state->Folder + L"*";
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state->Found, FindExSearchNameMatch,
                                       nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) {
            win32::RaiseError(error);
        }
        return;
    }
    state->Search.reset(search);
    state->Pending = true;
}

DirectoryReader::~DirectoryReader() = default;

bool DirectoryReader::Next(DirectoryItem& item) {
    while (true) {
        if (!state->Search) {
            return false;
        }
        if (!state->Pending) {
            if (!::FindNextFileW(state->Search.get(), &state->Found)) {
                const DWORD error = ::GetLastError();
                if (error != ERROR_NO_MORE_FILES) {
                    win32::RaiseError(error);
                }
                state->Search.reset();
                return false;
            }
        }
        state->Pending = false;
        const WIN32_FIND_DATAW& found = state->Found;
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring path = state->Folder + name;
        DWORD attributes = found.dwFileAttributes;
        std::uint64_t length = (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow;
        FILETIME created = found.ftCreationTime;
        FILETIME modified = found.ftLastWriteTime;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // Links are followed: a link describes what it points at.
            win32::Handle target(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            BY_HANDLE_FILE_INFORMATION information{};
            if (!target || !::GetFileInformationByHandle(target.Get(), &information)) {
                win32::RaiseLastError();
            }
            attributes = information.dwFileAttributes;
            length = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
            created = information.ftCreationTime;
            modified = information.ftLastWriteTime;
        }
        const bool isFolder = attributes & FILE_ATTRIBUTE_DIRECTORY;
        const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
        item.Name = win32::Narrow(name);
        item.Kind = isFolder                                 ? FileKind::Folder
                    : (attributes & (FILE_ATTRIBUTE_DEVICE)) ? FileKind::Other
                                                             : FileKind::RegularFile;
        item.Length = length;
        item.Created = unixTime(created);
        item.Modified = unixTime(modified);
        // Windows keeps access in lists that only an access check of the caller's token reads;
        // the attributes say what a read-only flag allows.
        item.Readable = true;
        item.Writeable = !readOnly || isFolder;
        item.Owner = state->owner(path);
        const bool executable = isFolder || hasExtension(name, L".exe") || hasExtension(name, L".bat") ||
                                hasExtension(name, L".cmd") || hasExtension(name, L".com");
        item.Permissions = 0444 | (readOnly ? 0 : 0222) | (executable ? 0111 : 0);
        return true;
    }
}

} // namespace VelmoraBundle::platform
