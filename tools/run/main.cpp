// velmorabundle-run: runs a plain host view for a child application or a URL, for developers
// who try their application in the host, and for the end-to-end tests.
#include <glib-unix.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "RunnerOptions.h"
#include "RunnerView.h"
#include "platform/Guard.h"
#include "platform/gtk/GtkPlatform.h"
#include "shell/App.h"

using namespace VelmoraBundle;

namespace {
constexpr int usageStatus = 2;
constexpr int startFailureStatus = 1;

// An interrupt or a termination request closes the window through the closing protocol, so the
// child is stopped and a remote application hears that the host quits.
gboolean onTerminationSignal(gpointer data) {
    auto* app = static_cast<App*>(data);
    platform::RunGuarded([app] {
        if (app->view) {
            app->view->Quit();
        } else {
            app->Platform().App().Quit(0);
        }
    });
    return G_SOURCE_CONTINUE;
}
} // namespace

int main(int argc, char** argv) {
    run::RunnerOptions options;
    try {
        options = run::ParseRunnerOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const run::UsageError& error) {
        std::cerr << "velmorabundle-run: " << error.what() << "\n\n" << run::RunnerUsage();
        return usageStatus;
    }
    if (options.Help) {
        std::cout << run::RunnerUsage();
        return 0;
    }
    try {
        // A developer runs this from a terminal: the log's lines show there too.
        gtk::GtkPlatform platform(nullptr, nullptr, true);
        App app(platform, [&options](platform::Platform& host) -> std::unique_ptr<View> {
            return std::make_unique<run::RunnerView>(host, options, std::cout);
        });
        const guint interrupt = g_unix_signal_add(SIGINT, &onTerminationSignal, &app);
        const guint termination = g_unix_signal_add(SIGTERM, &onTerminationSignal, &app);
        const int status = app.Run();
        g_source_remove(interrupt);
        g_source_remove(termination);
        return status;
    } catch (const std::exception& error) {
        std::cerr << "velmorabundle-run: " << error.what() << std::endl;
        return startFailureStatus;
    }
}
