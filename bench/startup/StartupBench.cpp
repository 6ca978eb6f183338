// Start-up, memory and idle CPU of the real window, each beside its floor in the same run:
//  - the time from launch to the first page shown, for the host runner with its child installed
//    and with a remote URL, against a bare WebKitGTK window that loads the same page from a
//    child already running (WebKit's default compositing policy and NEVER, alternating); the
//    host's time is also cut where its loading states change, to show what is left to the page;
//  - the proportional set size (PSS) of each program's processes and their CPU while idle, the
//    host (local child and remote URL), the bare window and Chromium's --app window, one after
//    the other, measured once the page has settled.
// --rounds=N (5), --settle=S (30 seconds) and --idle=S (10 seconds) change the defaults. Runs
// itself under a private X server when there is no display.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/ProcessTree.h"
#include "bench/support/UnderDisplay.h"
#include "tests/support/DemoChild.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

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

std::string readAll(const fs::path& file) {
    std::ifstream stream(file);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

bool ready(const fs::path& log) {
    return readAll(log).find("\"event\":\"Ready\"") != std::string::npos;
}

struct Launch {
    double ready = 0;
    // When the log first showed each of these texts (seconds from the start; 0 when never).
    std::map<std::string, double> marks;
};

// From the start of the program until its first page is shown, with the moments at which the
// marks first appeared in its log.
Launch timeToReady(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& home,
                   const fs::path& log, const std::vector<std::string>& marks = {}) {
    fs::remove(log);
    const auto start = Clock::now();
    test::Program running(program, arguments, test::PrivateHomeEnvironment(home), log);
    Launch launch;
    while (true) {
        const std::string text = readAll(log);
        const double now = std::chrono::duration<double>(Clock::now() - start).count();
        for (const auto& mark : marks) {
            if (!launch.marks.count(mark) && text.find(mark) != std::string::npos) {
                launch.marks[mark] = now;
            }
        }
        if (text.find("\"event\":\"Ready\"") != std::string::npos) {
            launch.ready = now;
            return launch;
        }
        if (!running.Running() || now > 60) {
            throw std::runtime_error(program.filename().string() + " showed no page");
        }
        std::this_thread::sleep_for(1ms);
    }
}

struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread spreadOf(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

// ---- processes --------------------------------------------------------------------------------

// A figure of the process's smaps_rollup in MiB; several names are added up.
double rollupMiB(pid_t pid, const std::vector<std::string>& names) {
    std::istringstream lines(readAll("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    std::string line;
    double sum = 0;
    while (std::getline(lines, line)) {
        for (const auto& name : names) {
            if (line.rfind(name, 0) == 0) {
                sum += std::stod(line.substr(name.size())) / 1024;
            }
        }
    }
    return sum;
}

// Nanoseconds on a CPU of all the process's threads so far (finer than the clock ticks of stat).
double cpuNanoseconds(pid_t pid) {
    double total = 0;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        double ran = 0;
        std::istringstream(readAll(task.path() / "schedstat")) >> ran;
        total += ran;
    }
    return total;
}

// The kind of process, for the breakdown.
std::string kindOf(const std::string& name, const std::string& program) {
    if (name.rfind("WebKitWebProces", 0) == 0) {
        return "web";
    }
    if (name.rfind("WebKitNetworkPr", 0) == 0) {
        return "network";
    }
    if (name.rfind("velmorabundlewe", 0) == 0) {
        return "child";
    }
    if (name.rfind("bwrap", 0) == 0 || name.rfind("xdg-dbus-proxy", 0) == 0) {
        return "sandbox";
    }
    return program;
}

struct Footprint {
    // MiB and percent of one core, by kind. PSS shares a library's pages among all processes that
    // map it, the other programs on a shared machine included; USS (the private pages) does not.
    std::map<std::string, double> pss, uss, cpu;
};

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--bare-window") {
        return bareWindow(argv[2], std::string(argv[3]) == "never");
    }
    bench::RunUnderDisplay(argc, argv);
    int rounds = 5, settleSeconds = 30, idleSeconds = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto value = [&](const char* name) { return std::stoi(argument.substr(std::strlen(name))); };
        if (argument.rfind("--rounds=", 0) == 0) {
            rounds = std::max(1, value("--rounds="));
        } else if (argument.rfind("--settle=", 0) == 0) {
            settleSeconds = std::max(0, value("--settle="));
        } else if (argument.rfind("--idle=", 0) == 0) {
            idleSeconds = std::max(1, value("--idle="));
        }
    }
    const fs::path self = fs::canonical("/proc/self/exe");
    test::ScratchFolder scratch;
    const fs::path home = scratch.Path / "host";
    // The host with its child installed, as from the second start on.
    fs::create_directories(home / ".local/share/com.velmorabundle.demo");
    fs::copy(test::DemoChildFolder(), home / ".local/share/com.velmorabundle.demo/application",
             fs::copy_options::recursive);
    // The floor's page comes from a child that is already running; so does the remote URL's.
    posix::PosixProcesses processes;
    const int port = test::FreePort(processes);
    const auto child =
        processes.Start(test::DemoChildFolder() / "velmorabundleweb", {"--port=" + std::to_string(port)});
    if (!test::WaitUntil([&] { return test::AnswersHead(port); }, 5s)) {
        std::cerr << "the floor's child does not answer\n";
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";
    const fs::path runner = fs::path(VELMORA_BIN_DIR) / "velmorabundle-run";
    const std::vector<std::string> local = {"--bundle-id=com.velmorabundle.demo",
                                            "--executable-name=velmorabundleweb", "--events"};
    const std::vector<std::string> remote = {"--bundle-id=com.velmorabundle.benchremote",
                                             "--application-url=" + url, "--events"};
    // The loading states' lines: Launching (3) is posted once the child is installed, BuildingView
    // (4) once it has answered and the pause after its answer is over.
    const std::string connected = "\"state\":0", launching = "\"state\":3", building = "\"state\":4";

    std::vector<double> host, hostRemote, bareDefault, bareNever, toConnected, toLaunching, toBuilding,
        pageLoad;
    try {
        for (int round = 0; round <= rounds; ++round) {
            const double d = timeToReady(self, {"--bare-window", url, "default"}, scratch.Path / "bare",
                                         scratch.Path / "d.log")
                                 .ready;
            const double n = timeToReady(self, {"--bare-window", url, "never"}, scratch.Path / "bare",
                                         scratch.Path / "n.log")
                                 .ready;
            const Launch h =
                timeToReady(runner, local, home, scratch.Path / "h.log", {connected, launching, building});
            const double r =
                timeToReady(runner, remote, scratch.Path / "remote", scratch.Path / "r.log").ready;
            if (round > 0) { // the first round warms the caches
                bareDefault.push_back(d);
                bareNever.push_back(n);
                host.push_back(h.ready);
                hostRemote.push_back(r);
                if (h.marks.count(connected) && h.marks.count(launching) && h.marks.count(building)) {
                    toConnected.push_back(h.marks.at(connected));
                    toLaunching.push_back(h.marks.at(launching) - h.marks.at(connected));
                    toBuilding.push_back(h.marks.at(building) - h.marks.at(launching));
                    pageLoad.push_back(h.ready - h.marks.at(building));
                }
            }
        }
    } catch (const std::exception& error) {
        processes.Stop(child);
        std::cerr << error.what() << "\n";
        return 1;
    }
    const Spread floorDefault = spreadOf(bareDefault), floorNever = spreadOf(bareNever);
    const Spread hostTime = spreadOf(host), remoteTime = spreadOf(hostRemote);
    const double floor = std::min(floorDefault.median, floorNever.median);
    std::printf("== start-up to the first page (%d rounds: medians, spread in brackets)\n", rounds);
    std::printf("bare WebKitGTK window, default compositing   %6.3f s (%.3f-%.3f)\n", floorDefault.median,
                floorDefault.low, floorDefault.high);
    std::printf("bare WebKitGTK window, compositing NEVER     %6.3f s (%.3f-%.3f)\n", floorNever.median,
                floorNever.low, floorNever.high);
    std::printf(
        "host with its child installed                %6.3f s (%.3f-%.3f)  floor + %.3f s; goal <= floor "
        "+ 0.1 s: %s\n",
        hostTime.median, hostTime.low, hostTime.high, hostTime.median - floor,
        hostTime.median - floor <= 0.1 ? "met" : "MISSED");
    const Spread a = spreadOf(toConnected), b = spreadOf(toLaunching), c = spreadOf(toBuilding),
                 d = spreadOf(pageLoad);
    std::printf("  of which: the program's start to its database %.3f s, configuration, update checks and "
                "install %.3f s, the child's start with its polls and the pause after its answer %.3f s, the "
                "page's load after that %.3f s (the bare window's whole start: %.3f s)\n",
                a.median, b.median, c.median, d.median, floor);
    std::printf(
        "host with a remote URL (the same page)       %6.3f s (%.3f-%.3f)  %.2f x floor; goal <= 1.0 x: "
        "%s\n",
        remoteTime.median, remoteTime.low, remoteTime.high, remoteTime.median / floor,
        remoteTime.median / floor <= 1.0 ? "met" : "MISSED");

    // ---- memory and idle CPU, side by side ------------------------------------------------------
    const bool chromiumThere = fs::exists("/usr/bin/chromium");
    struct Subject {
        std::string name;
        std::vector<Footprint> rounds;
    };
    std::vector<Subject> subjects = {{"host, local child", {}},
                                     {"host, remote URL", {}},
                                     {"bare window, the demo page", {}},
                                     {"bare window, a page without script", {}},
                                     {"Chromium --app, the demo page", {}}};
    // One program at a time: side by side, the WebKit programs would share their libraries' pages
    // and each show less than it holds alone.
    const auto measure = [&](std::size_t subject, const fs::path& program,
                             const std::vector<std::string>& arguments, const fs::path& programHome,
                             const fs::path& log, bool waitForReady) {
        test::Program running(program, arguments, test::PrivateHomeEnvironment(programHome), log);
        if (waitForReady) {
            test::WaitUntil([&] { return ready(log); }, 60s);
        }
        std::this_thread::sleep_for(std::chrono::seconds(settleSeconds));
        std::map<pid_t, double> before;
        for (const auto& [pid, name] : bench::ProcessTree(running.Pid)) {
            before[pid] = cpuNanoseconds(pid);
        }
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        Footprint footprint;
        const std::string kindName = subject == 4 ? "chromium" : subject < 2 ? "host" : "bare window";
        for (const auto& [pid, name] : bench::ProcessTree(running.Pid)) {
            const std::string kind = subject == 4 ? kindName : kindOf(name, kindName);
            footprint.pss[kind] += rollupMiB(pid, {"Pss:"});
            footprint.uss[kind] += rollupMiB(pid, {"Private_Clean:", "Private_Dirty:"});
            const auto was = before.find(pid);
            footprint.cpu[kind] +=
                (cpuNanoseconds(pid) - (was == before.end() ? 0 : was->second)) / 1e9 / seconds * 100;
        }
        subjects[subject].rounds.push_back(footprint);
    };
    for (int round = 0; round < rounds; ++round) {
        const auto tmp = scratch.Path / ("round" + std::to_string(round));
        fs::create_directories(tmp);
        measure(0, runner, local, home, tmp / "h.log", true);
        measure(1, runner, remote, scratch.Path / "remote", tmp / "r.log", true);
        measure(2, self, {"--bare-window", url, "never"}, scratch.Path / "bare", tmp / "b.log", true);
        // The child's style sheet: a document of the same child with no script and no stream.
        measure(3, self, {"--bare-window", url + "demo.css", "never"}, scratch.Path / "bare", tmp / "s.log",
                true);
        if (chromiumThere) {
            std::vector<std::string> flags = {"--app=" + url,
                                              "--no-first-run",
                                              "--disable-background-networking",
                                              "--disable-component-update",
                                              "--disable-sync",
                                              "--password-store=basic",
                                              "--user-data-dir=" + (tmp / "chromium").string()};
            if (::geteuid() == 0) {
                flags.push_back("--no-sandbox");
            }
            // Chromium says nothing when its page is shown; the settling time covers its load.
            measure(4, "/usr/bin/chromium", flags, tmp / "chromium-home", tmp / "c.log", false);
        }
    }
    processes.Stop(child);

    // The floor's child serves the bare windows and the remote URL; its idle CPU is the same for
    // all of them, so it is left out of their figures, and the host's own child is named apart.
    const auto total = [](const std::map<std::string, double>& byKind, bool withChild) {
        double sum = 0;
        for (const auto& [kind, value] : byKind) {
            if (withChild || kind != "child") {
                sum += value;
            }
        }
        return sum;
    };
    enum Figure { Pss, Uss, Cpu };
    const auto summary = [&](const Subject& subject, Figure figure, bool withChild) {
        std::vector<double> values;
        for (const auto& footprint : subject.rounds) {
            values.push_back(total(figure == Cpu   ? footprint.cpu
                                   : figure == Uss ? footprint.uss
                                                   : footprint.pss,
                                   withChild));
        }
        return spreadOf(values);
    };
    std::printf("== memory (PSS) and idle CPU, %d rounds, each program alone, %d s after start, CPU over %d "
                "s: medians, "
                "spread in brackets\n",
                rounds, settleSeconds, idleSeconds);
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        if (subjects[i].rounds.empty() || (i == 4 && !chromiumThere)) {
            continue;
        }
        const Spread pss = summary(subjects[i], Pss, true), uss = summary(subjects[i], Uss, true),
                     cpu = summary(subjects[i], Cpu, true);
        std::printf("%-36s PSS %6.1f MiB (%.1f-%.1f)  USS %6.1f MiB  CPU %5.2f %% (%.2f-%.2f)  by process:",
                    subjects[i].name.c_str(), pss.median, pss.low, pss.high, uss.median, cpu.median, cpu.low,
                    cpu.high);
        std::map<std::string, std::vector<double>> pssKinds, cpuKinds;
        for (const auto& footprint : subjects[i].rounds) {
            for (const auto& [kind, value] : footprint.pss) {
                pssKinds[kind].push_back(value);
            }
            for (const auto& [kind, value] : footprint.cpu) {
                cpuKinds[kind].push_back(value);
            }
        }
        for (const auto& [kind, values] : pssKinds) {
            std::printf(" %s %.1f MiB %.2f %%", kind.c_str(), spreadOf(values).median,
                        spreadOf(cpuKinds[kind]).median);
        }
        std::printf("\n");
    }
    if (chromiumThere && !subjects[4].rounds.empty()) {
        for (const Figure figure : {Pss, Uss}) {
            const double chromium = summary(subjects[4], figure, true).median;
            const double remoteMiB = summary(subjects[1], figure, true).median;
            const double localMiB = summary(subjects[0], figure, false).median;
            std::printf(
                "%s of host + web processes against Chromium --app: remote URL %.2f x, local child %.2f x "
                "(child left out)%s\n",
                figure == Pss ? "PSS" : "USS", remoteMiB / chromium, localMiB / chromium,
                figure == Pss ? (std::max(remoteMiB, localMiB) / chromium <= 0.5 ? "; goal <= 0.5 x: met"
                                                                                 : "; goal <= 0.5 x: MISSED")
                              : "");
        }
    } else {
        std::printf("Chromium is not installed (script/bootstrap --bench-page): no memory baseline\n");
    }
    const double hostIdle = summary(subjects[0], Cpu, true).median;
    const double floorIdle = summary(subjects[2], Cpu, true).median;
    std::printf(
        "idle CPU of the host with its child %.2f %% against the bare window's %.2f %% (without the floor's "
        "child): floor + %.2f %%; goal <= floor + 0.1 %%: %s\n",
        hostIdle, floorIdle, hostIdle - floorIdle, hostIdle - floorIdle <= 0.1 ? "met" : "MISSED");
    std::printf("what the demo page's open stream costs the bare window (the demo page less a page without "
                "script): %.2f %%\n",
                floorIdle - summary(subjects[3], Cpu, true).median);
    return 0;
}
