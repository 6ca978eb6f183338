// {{APP_TITLE}}: opens the main window on GTK and runs until the application quits.
#include <glib-unix.h>

#include <csignal>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <VelmoraBundle/App.h>
#include <VelmoraBundle/GtkDialogs.h>
#include <VelmoraBundle/GtkPlatform.h>

#include "windowMain.h"

namespace {
// A termination request (a logout, a kill) closes the window through the host's closing
// protocol, which also stops the child application.
gboolean onTerminationSignal(gpointer data) {
    auto* app = static_cast<VelmoraBundle::App*>(data);
    if (app->view) {
        app->view->Quit();
    } else {
        app->Platform().App().Quit(0);
    }
    return G_SOURCE_CONTINUE;
}
} // namespace

// The arguments are what the application is opened with: links of its schemes and files.
int main(int argc, char** argv) {
    using namespace VelmoraBundle;
    try {
        gtk::GtkPlatform platform(nullptr, std::make_unique<gtk::GtkDialogs>());
        App app(
            platform,
            [](platform::Platform& on) -> std::unique_ptr<View> { return std::make_unique<windowMain>(on); },
            std::vector<std::string>(argv + 1, argv + argc));
        g_unix_signal_add(SIGTERM, &onTerminationSignal, &app);
        g_unix_signal_add(SIGINT, &onTerminationSignal, &app);
        return app.Run();
    } catch (const std::exception& failure) {
        // Only what fails before the event loop runs (no display, for one) ends up here.
        std::cerr << "{{APP_NAME}}: " << failure.what() << std::endl;
        return 1;
    }
}
