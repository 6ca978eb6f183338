#include "shell/App.h"

#include <iostream>
#include <stdexcept>

#include "platform/Guard.h"
#include "shell/trayItemMain.h"

namespace VelmoraBundle {

namespace {
App* currentApp = nullptr;
// A quit after an unhandled failure reports failure, not success.
constexpr int failureQuitStatus = 1;
} // namespace

App::App(platform::Platform& platform, MainWindowFactory createMainWindow, std::vector<std::string> arguments)
    : platform(platform), createMainWindow(std::move(createMainWindow)), arguments(std::move(arguments)) {
    currentApp = this;
    platform::SetUnhandledFailureHandler([this](std::exception_ptr failure) { UnhandledException(failure); });
}

App::~App() {
    // The tray items point at the window; they go before it.
    trayItems.clear();
    // The window goes first: its loader may still report into the handler while it stops.
    view.reset();
    platform::SetUnhandledFailureHandler(nullptr);
    if (currentApp == this) {
        currentApp = nullptr;
    }
}

App& App::Current() {
    if (!currentApp) {
        throw std::logic_error("No application object.");
    }
    return *currentApp;
}

int App::Run() {
    platform.App().Post([this] { Opening(); });
    const int status = platform.App().Run();
    // Whatever ended the event loop, the host ends the same way, while the window is whole.
    if (view) {
        view->ShutDown(status);
    }
    return status;
}

void App::TerminationRequested() {
    if (view) {
        view->Terminate();
    } else {
        platform.App().Quit(0);
    }
}

void App::Opening() {
    platform::RunGuarded([this] {
        view = createMainWindow(platform);
        if (view) {
            view->OpenedWith = arguments;
            view->Open();
        }
    });
}

void App::AddTrayItem(std::shared_ptr<trayItemMain> item) {
    trayItems.push_back(std::move(item));
}

bool App::UnhandledException(std::exception_ptr failure) {
    if (failing) {
        // The program is already ending after its one message box.
        std::cerr << "Further unhandled failure: " << platform::FailureText(failure) << std::endl;
        return true;
    }
    failing = true;
    platform.App().MessageBox(platform::FailureText(failure));
    if (view) {
        view->ShutDown(failureQuitStatus);
    } else {
        platform.App().Quit(failureQuitStatus);
    }
    return true;
}

} // namespace VelmoraBundle
