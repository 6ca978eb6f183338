// The demo host on Windows: opens the demo's main window on Win32 and runs until it quits. Its
// arguments are what it is opened with (velmorademo: links, files); it has no option,
// configuration file or environment variable of its own.
#include "platform/win32/WindowsApi.h"

#include <shellapi.h>
#include <shobjidl.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32Controls.h"
#include "platform/win32/Win32Dialogs.h"
#include "platform/win32/Win32Platform.h"
#include "shell/App.h"
#include "shell/windowMain.h"

namespace {

// The arguments after the program's own path, as UTF-8.
std::vector<std::string> commandArguments() {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** given = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int index = 1; given && index < count; ++index) {
        arguments.push_back(VelmoraBundle::win32::Narrow(given[index]));
    }
    ::LocalFree(given);
    return arguments;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    using namespace VelmoraBundle;
    // The taskbar groups the windows under the bundle identifier, which the installer's
    // shortcuts carry too.
    ::SetCurrentProcessExplicitAppUserModelID(L"" VELMORA_DEMO_ID);
    try {
        win32::Win32Platform platform(nullptr, std::make_unique<win32::Win32Dialogs>());
        win32::Win32Controls controls;
        App app(
            platform,
            [&controls](platform::Platform& on) -> std::unique_ptr<View> {
                return std::make_unique<windowMain>(on, controls);
            },
            commandArguments());
        // The host ending on its own (no viewer to show) closes the window as the tray's Exit
        // does, through the closing protocol: the child is stopped first, the status is 0.
        platform.SetEndingHandler([&app] { app.TerminationRequested(); });
        return app.Run();
    } catch (const std::exception& failure) {
        // Only what fails before the event loop runs ends up here; a program without a console
        // says it in a box.
        ::MessageBoxW(nullptr, win32::Widen(failure.what()).c_str(), L"velmorabundle-demo",
                      MB_OK | MB_ICONERROR);
        return 1;
    }
}
