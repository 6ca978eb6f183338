// {{APP_TITLE}} on Windows: opens the main window on Win32 and runs until the application quits.
// The Windows build compiles this file in place of main.cpp.
// <windows.h> without its macros that rename the host's members (CreateWindow, MessageBox).
#include <VelmoraBundle/platform/win32/WindowsApi.h>

#include <shellapi.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <VelmoraBundle/App.h>
#include <VelmoraBundle/Win32Platform.h>

#include "Identity.h"
#include "windowMain.h"

namespace {

std::string narrowed(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(size > 0 ? size - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

std::wstring widened(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(size > 0 ? size - 1 : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), size);
    return wide;
}

// What the start was given, as UTF-8: main's own arguments are in the ANSI code page.
std::vector<std::string> startArguments() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; arguments && i < count; ++i) {
        result.push_back(narrowed(arguments[i]));
    }
    LocalFree(arguments);
    return result;
}

} // namespace

// The arguments are what the application is opened with: links of its schemes and files.
int main() {
    using namespace VelmoraBundle;
    try {
        win32::Win32Platform platform;
        App app(
            platform,
            [](platform::Platform& on) -> std::unique_ptr<View> { return std::make_unique<windowMain>(on); },
            startArguments());
        return app.Run();
    } catch (const std::exception& failure) {
        // A program with windows has no console: what fails before the event loop runs is shown.
        MessageBoxW(nullptr, widened(failure.what()).c_str(), widened(app::Title).c_str(),
                    MB_OK | MB_ICONERROR);
        return 1;
    }
}
