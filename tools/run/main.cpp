// velmorabundle-run: runs a plain host view for a child application or a URL, for developers
// who try their application in the host, and for the end-to-end tests.
#include <iostream>
#include <string>
#include <vector>

#include "RunnerOptions.h"
#include "RunnerView.h"
#include "platform/gtk/GtkPlatform.h"
#include "platform/gtk/TerminationSignals.h"
#include "shell/App.h"

using namespace VelmoraBundle;

namespace {
constexpr int usageStatus = 2;
constexpr int startFailureStatus = 1;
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
            return std::make_unique<run::RunnerView>(host, options, std::cout, std::cerr);
        });
        // An interrupt or a termination request closes the window through the closing protocol, so
        // the child is stopped and a remote application hears that the host quits.
        gtk::TerminationSignals signals([&app] { app.TerminationRequested(); });
        return app.Run();
    } catch (const std::exception& error) {
        std::cerr << "velmorabundle-run: " << error.what() << std::endl;
        return startFailureStatus;
    }
}
