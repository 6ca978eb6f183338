// The demo host: opens the demo's main window on GTK and runs until it quits. Its arguments are
// what it is opened with (velmorademo:// links, files); it has no option, configuration file or
// environment variable of its own.
#include <exception>
#include <iostream>
#include <memory>

#include "platform/gtk/GtkControls.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/GtkPlatform.h"
#include "platform/gtk/TerminationSignals.h"
#include "shell/App.h"
#include "shell/windowMain.h"

int main(int argc, char** argv) {
    using namespace VelmoraBundle;
    try {
        gtk::GtkPlatform platform(nullptr, std::make_unique<gtk::GtkDialogs>());
        gtk::GtkControls controls;
        App app(
            platform,
            [&controls](platform::Platform& on) -> std::unique_ptr<View> {
                return std::make_unique<windowMain>(on, controls);
            },
            std::vector<std::string>(argv + 1, argv + argc));
        // A termination request (kill, a logout) or an interrupt closes the window as the tray's
        // Exit does, through the closing protocol: the child gets SIGTERM first, the status is 0.
        gtk::TerminationSignals signals([&app] { app.TerminationRequested(); });
        return app.Run();
    } catch (const std::exception& failure) {
        // Only what fails before the event loop runs (no display, for one) ends up here.
        std::cerr << "velmorabundle-demo: " << failure.what() << std::endl;
        return 1;
    }
}
