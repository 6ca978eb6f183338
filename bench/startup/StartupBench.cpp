// Start-up: from launch to the first page shown, for the host runner with its child installed,
// against the floor of a bare WebKitGTK window that loads the same page from a child already
// running, with WebKit's default compositing policy and with NEVER, alternating in the same run.
// Runs itself under a private X server when there is no display.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/UnderDisplay.h"
#include "tests/support/DemoChild.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int rounds = 7;

// The bare window: shown at once, "ready" on standard output once its page has loaded.
int bareWindow(const char* url, bool never) {
    gtk_init(nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1024, 768);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    if (never) {
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                         if (event == WEBKIT_LOAD_FINISHED) {
                             std::cout << "{\"event\":\"Ready\"}" << std::endl;
                         }
                     }),
                     nullptr);
    webkit_web_view_load_uri(view, url);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

bool ready(const fs::path& log) {
    std::ifstream stream(log);
    std::string line;
    while (std::getline(stream, line)) {
        if (line.find("\"event\":\"Ready\"") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Seconds from the start of the program until its first page is shown.
double timeToReady(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& home,
                   const fs::path& log) {
    fs::remove(log);
    const auto start = std::chrono::steady_clock::now();
    test::Program running(program, arguments, test::PrivateHomeEnvironment(home), log);
    while (!ready(log)) {
        if (!running.Running() || std::chrono::steady_clock::now() - start > 60s) {
            throw std::runtime_error(program.filename().string() + " showed no page");
        }
        std::this_thread::sleep_for(2ms);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--bare-window") {
        return bareWindow(argv[2], std::string(argv[3]) == "never");
    }
    bench::RunUnderDisplay(argc, argv);
    const fs::path self = fs::canonical("/proc/self/exe");
    test::ScratchFolder scratch;
    const fs::path home = scratch.Path / "host";
    // The host with its child installed, as from the second start on.
    fs::create_directories(home / ".local/share/com.velmorabundle.demo");
    fs::copy(test::DemoChildFolder(), home / ".local/share/com.velmorabundle.demo/application",
             fs::copy_options::recursive);
    // The floor's page comes from a child that is already running.
    posix::PosixProcesses processes;
    const int port = test::FreePort(processes);
    const auto child =
        processes.Start(test::DemoChildFolder() / "velmorabundleweb", {"--port=" + std::to_string(port)});
    if (!test::WaitUntil([&] { return test::AnswersHead(port); }, 5s)) {
        std::cerr << "the floor's child does not answer\n";
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

    std::vector<double> host, bareDefault, bareNever;
    try {
        for (int round = 0; round <= rounds; ++round) {
            const double d = timeToReady(self, {"--bare-window", url, "default"}, scratch.Path / "bare",
                                         scratch.Path / "d.log");
            const double n = timeToReady(self, {"--bare-window", url, "never"}, scratch.Path / "bare",
                                         scratch.Path / "n.log");
            const double h = timeToReady(
                fs::path(VELMORA_BIN_DIR) / "velmorabundle-run",
                {"--bundle-id=com.velmorabundle.demo", "--executable-name=velmorabundleweb", "--events"},
                home, scratch.Path / "h.log");
            if (round > 0) { // the first round warms the caches
                bareDefault.push_back(d);
                bareNever.push_back(n);
                host.push_back(h);
            }
        }
    } catch (const std::exception& error) {
        processes.Stop(child);
        std::cerr << error.what() << "\n";
        return 1;
    }
    processes.Stop(child);
    const double floorDefault = median(bareDefault), floorNever = median(bareNever), hostTime = median(host);
    std::printf("== start-up to the first page (medians of %d)\n", rounds);
    std::printf("bare WebKitGTK window, default compositing  %6.3f s\n", floorDefault);
    std::printf("bare WebKitGTK window, compositing NEVER    %6.3f s  (%.2f x default)\n", floorNever,
                floorNever / floorDefault);
    std::printf("host with its child installed               %6.3f s  (floor + %.3f s against the faster "
                "floor; target <= + 0.4 s)\n",
                hostTime, hostTime - std::min(floorDefault, floorNever));
    return 0;
}
