// A stand-in for the demo host in the installer's tests: a windowless GUI program that appends
// one line to the file that VELMORA_STANDIN_RECORD names, its own path, a tab and its arguments
// each in brackets, and ends. The tests read the line to see what the Start-menu link and the associations
// started.
#include <windows.h>

#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    wchar_t record[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"VELMORA_STANDIN_RECORD", record, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return 1;
    }
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) {
        return 1;
    }
    wchar_t self[MAX_PATH];
    const DWORD selfLength = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring line = std::wstring(self, selfLength) + L"\t";
    for (int i = 1; i < argc; ++i) {
        line += L"[" + std::wstring(argv[i]) + L"]";
    }
    LocalFree(argv);
    const int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), text.data(), size, nullptr,
                        nullptr);
    // One write of the whole line, so that a reader never sees half of it.
    std::ofstream(std::filesystem::path(record), std::ios::app | std::ios::binary) << text + "\n"
                                                                                   << std::flush;
    return 0;
}
