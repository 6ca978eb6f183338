// The Win32 windows, dialogs and tray item on their own, for the tests that drive them as a
// person would (tests/windows/e2e). Each mode prints what the person's actions gave, one line
// each, and ends when they end it.
//   velmora-windows-shell splash RESOURCES   the splash window, its status and progress set
//   velmora-windows-shell message            a message dialog of three buttons: "result N"
//   velmora-windows-shell open|save|folder   a file dialog: "chosen PATH" or "cancelled"
//   velmora-windows-shell tray RESOURCES     the tray item: "double-click"; its menu's Exit ends
#include "platform/win32/WindowsApi.h"

#include <iostream>
#include <memory>
#include <string>

#include "platform/win32/WideText.h"
#include "platform/win32/Win32Controls.h"
#include "platform/win32/Win32Dialogs.h"
#include "platform/win32/Win32Platform.h"
#include "shell/windowSplash.h"

using namespace VelmoraBundle;

namespace {

// The flush lets a reader on a pipe see each line while the program still waits in a dialog or
// message loop.
void say(const std::string& line) {
    std::cout << line << std::endl;
}

// Copies the UTF-8 bytes as they are; on Windows path.string() would go through the narrow code
// page and could lose characters.
std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Keeps references only, so the controls and the application must outlive it. Codes other than the
// two handled below do nothing.
class TrayPresses final : public platform::TrayItemEvents {
public:
    TrayPresses(platform::Controls& controls, platform::Application& application)
        : controls(controls), application(application) {}
    void onTrayItemPressed(int code) override {
        if (code == platform::TrayDoubleClick) {
            say("double-click");
        } else if (code == platform::TrayRightButton) {
            // A menu closed without a choice gives an empty result, which is unequal to "Exit", so
            // the program reports it and keeps running.
            const auto chosen = controls.PopUpMenu({"Exit"});
            say(chosen ? "menu " + *chosen : "menu dismissed");
            if (chosen == "Exit") {
                application.Quit(0);
            }
        }
    }

private:
    platform::Controls& controls;
    platform::Application& application;
};

// One request serves the open, save and folder modes. The filter alternates label and pattern,
// here two pairs split by '|'.
platform::FileDialogRequest fileRequest() {
    platform::FileDialogRequest request;
    request.Title = "Pick a file";
    request.Filter = "Text files|*.txt|All files|*.*";
    request.SuggestedFilename = "notes.txt";
    return request;
}

// The result is the exit status: the message loop's own for splash and tray, 0 for a dialog
// whatever was answered, 2 for an unknown mode. Failures leave as exceptions for wmain to report.
int run(const std::string& mode, const std::filesystem::path& resources) {
    win32::Win32Platform platform;
    win32::Win32Controls controls;
    auto& application = platform.App();
    if (mode == "splash") {
        windowSplash splash(controls, resources);
        splash.Show();
        splash.Status("Launching application...");
        splash.StatusValue(40);
        // Printed after the window calls and before the loop starts, since Run() returns only when
        // the application ends.
        say("shown");
        return application.Run();
    }
    if (mode == "tray") {
        auto item = controls.CreateTrayItem();
        TrayPresses presses(controls, application);
        item->SetEvents(&presses);
        item->SetIcon(controls.LoadPicture(resources / "logo_50x50.png"));
        item->SetTooltip("VelmoraBundle Demo");
        say(item->Embedded() ? "embedded" : "not embedded");
        const int status = application.Run();
        // Locals are destroyed in reverse order, so presses goes before item; detaching it here
        // leaves the item no pointer to a dead object.
        item->SetEvents(nullptr);
        return status;
    }
    if (mode == "message") {
        platform::MessageDialogRequest request;
        request.Title = "Unsaved work";
        request.Message = "Save the changes?";
        request.Explanation = "They are lost otherwise.";
        request.Icon = 3;
        request.ActionButton = platform::DialogButton{"Save", true, false, true};
        request.CancelButton = platform::DialogButton{"Cancel", false, true, true};
        request.AlternateButton = platform::DialogButton{"Discard", false, false, true};
        say("result " + std::to_string(static_cast<int>(platform.Dialog().ShowMessageDialog(request))));
        return 0;
    }
    if (mode == "open") {
        // This dialog returns a list, where empty means cancelled and only the first path is
        // printed; the save and folder dialogs return a single optional path.
        const auto chosen = platform.Dialog().ShowOpenFileDialog(fileRequest());
        say(chosen.empty() ? "cancelled" : "chosen " + utf8(chosen.front()));
        return 0;
    }
    if (mode == "save" || mode == "folder") {
        const auto chosen = mode == "save" ? platform.Dialog().ShowSaveDialog(fileRequest())
                                           : platform.Dialog().ShowFolderDialog(fileRequest());
        say(chosen ? "chosen " + utf8(*chosen) : "cancelled");
        return 0;
    }
    std::cerr << "velmora-windows-shell: unknown mode " << mode << std::endl;
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    try {
        // Without arguments the mode is empty and ends as unknown with status 2. Without a second
        // argument the resources path is empty, so the tray's picture is looked up relative to the
        // current folder.
        return run(argc > 1 ? win32::Narrow(argv[1]) : "", argc > 2 ? std::filesystem::path(argv[2]) : "");
    } catch (const std::exception& failure) {
        std::cerr << "velmora-windows-shell: " << failure.what() << std::endl;
        return 1;
    }
}
