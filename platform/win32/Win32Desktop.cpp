/*
 * Hands files and URLs to the shell, finds MIME types and reads the system's version. Both open
 * calls end in shellOpen, which reports failure only through its result. GuessMimeType settles
 * folders first and then looks up the extension in the registry, with a general binary type as the
 * last resort.
 */
#include "Win32Desktop.h"

#include <windows.h>

#include <shellapi.h>

#include "WideText.h"
#include "platform/Paths.h"

namespace VelmoraBundle::win32 {

namespace {

// The shell's default action for the item; waits until the shell has handed it on, so that the
// caller may end the process right after (as the self-update does).
bool shellOpen(const std::wstring& item) {
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    // SEE_MASK_FLAG_NO_UI suppresses the shell's own error box, so the caller has to act on false.
    execute.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = L"open";
    execute.lpFile = item.c_str();
    execute.nShow = SW_SHOWNORMAL;
    // The shell may use COM objects of its own on this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const bool opened = ::ShellExecuteExW(&execute);
    // Only a successful start is balanced, and S_FALSE for a thread already initialised counts as
    // one. On a thread with the other threading model the start fails, and releasing it would end
    // COM for its real owner.
    if (SUCCEEDED(com)) {
        ::CoUninitialize();
    }
    return opened;
}

} // namespace

bool Win32Desktop::OpenURL(const std::string& url) {
    return shellOpen(Widen(url));
}

bool Win32Desktop::OpenFile(const std::filesystem::path& file) {
    return shellOpen(file.native());
}

std::string Win32Desktop::GuessMimeType(const std::string& file, platform::FileKind kind) {
    const std::filesystem::path path = platform::PathFromUtf8(file);
    // The disk is asked only when the caller does not know the kind. A path that does not exist
    // stays Unknown and goes by its extension.
    if (kind == platform::FileKind::Unknown) {
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            kind = platform::FileKind::Folder;
        }
    }
    if (kind == platform::FileKind::Folder) {
        return "inode/directory";
    }
    // The extension keeps its dot, as the registry's keys do: "a.tar.gz" looks up ".gz", while
    // ".profile" has none and gets the general type.
    const std::wstring extension = path.extension().native();
    wchar_t type[256];
    // Counted in bytes, not characters. A longer value, or one that is not a string, makes the
    // lookup fail and leads to the general type.
    DWORD size = sizeof type;
    if (!extension.empty() && ::RegGetValueW(HKEY_CLASSES_ROOT, extension.c_str(), L"Content Type",
                                             RRF_RT_REG_SZ, nullptr, type, &size) == ERROR_SUCCESS) {
        return Narrow(type);
    }
    return "application/octet-stream";
}

platform::OperatingSystemVersion WindowsVersion(long long major, long long minor, long long build,
                                                std::string_view servicePack) {
    platform::OperatingSystemVersion version;
    version.Major = major;
    version.Minor = minor;
    version.Patch = build;
    // Holds the service pack's text; the build number goes into Patch.
    version.Build = std::string(servicePack);
    version.Text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build);
    if (!version.Build.empty()) {
        version.Text += " (" + version.Build + ")";
    }
    return version;
}

platform::OperatingSystemVersion Win32Desktop::SystemVersion() {
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW information{};
    information.dwOSVersionInfoSize = sizeof information;
    // ntdll is loaded in every process, so its handle needs neither loading nor freeing.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto rtlGetVersion = ntdll ? reinterpret_cast<RtlGetVersionFunction>(
                                           reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
                                     : nullptr;
    // RtlGetVersion returns an NTSTATUS, where 0 is success. Failure yields "0.0.0" instead of an
    // error.
    if (!rtlGetVersion || rtlGetVersion(&information) != 0) {
        return WindowsVersion(0, 0, 0, "");
    }
    return WindowsVersion(information.dwMajorVersion, information.dwMinorVersion, information.dwBuildNumber,
                          Narrow(information.szCSDVersion));
}

} // namespace VelmoraBundle::win32
