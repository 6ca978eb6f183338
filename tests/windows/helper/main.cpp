// A stand-in for the child and the host in the process tests.
//   helper sleep               waits until it is ended
//   helper spawn FILE          starts "helper sleep" as a plain child, writes its id into FILE, waits
//   helper host FILE           starts "helper spawn FILE.grandchild" as the host starts a child
//                              (platform/win32), writes the child's id into FILE, waits
//   helper instance ID FILE    claims the single instance of bundle identifier ID as the host
//                              does, writes its own id into FILE, waits
#include <winsock2.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/Win32Processes.h"
#include "platform/win32/Win32SingleInstance.h"

namespace {

std::wstring self() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

// Written whole under another name first, so that a reader never sees half of it.
void writeId(const std::wstring& file, unsigned long id) {
    const std::wstring partial = file + L".partial";
    std::ofstream(std::filesystem::path(partial)) << id;
    MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (mode == L"spawn" && argc > 2) {
        std::wstring command = L"\"" + self() + L"\" sleep";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION created{};
        if (!CreateProcessW(self().c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                            nullptr, nullptr, &startup, &created)) {
            return 2;
        }
        writeId(argv[2], created.dwProcessId);
    } else if (mode == L"host" && argc > 2) {
        VelmoraBundle::win32::Win32Processes processes;
        const std::u8string grandchildFile = std::filesystem::path(argv[2]).u8string() + u8".grandchild";
        const auto id =
            processes.Start(self(), {"spawn", std::string(grandchildFile.begin(), grandchildFile.end())});
        writeId(argv[2], static_cast<unsigned long>(id));
        Sleep(INFINITE);
    } else if (mode == L"instance" && argc > 3) {
        VelmoraBundle::win32::SingleInstance instance;
        const std::u8string identifier = std::filesystem::path(argv[2]).u8string();
        if (!instance.Claim(std::string(identifier.begin(), identifier.end()), nullptr)) {
            return 3;
        }
        writeId(argv[3], GetCurrentProcessId());
        Sleep(INFINITE);
    } else if (mode != L"sleep") {
        return 1;
    }
    Sleep(INFINITE);
    return 0;
}
