// The bridge through the real page: the host runner in a real window with the demo child, its
// page timing an 8 MiB file read as bytes and as Base64 (with the decode alone beside the engine's
// own), the listing of 10,000 files and the settings round trip, each beside a bare fetch of the
// same bytes from the same child (the baseline, measured in the same run, alternating). Prints
// median and spread of each ratio, and the peak memory of host, child and web process while the
// page fetches the file bare and while it reads it through fileReadBytes, each alone.
// Runs itself under a private X server when there is no display. --rounds=N (5 by default).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "bench/page/BenchPage.h"
#include "bench/support/ProcessTree.h"
#include "bench/support/UnderDisplay.h"
#include "common/Base64.h"
#include "tests/support/DemoChild.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t MiB = 1024 * 1024;
constexpr std::size_t fileSize = 8 * MiB;
constexpr int listedFiles = 10000;

std::size_t residentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

// The processes below root (not root itself) whose program name starts so.
std::vector<pid_t> descendants(pid_t root, const std::string& name) {
    std::vector<pid_t> found;
    for (const auto& [pid, program] : bench::ProcessTree(root)) {
        if (pid != root && program.rfind(name, 0) == 0) {
            found.push_back(pid);
        }
    }
    return found;
}

// The runner's event lines in its log, "MessageReceived" of the page's name "bench".
std::optional<nlohmann::json> benchReport(const fs::path& log, const std::string& phase) {
    std::ifstream stream(log);
    std::string line;
    while (std::getline(stream, line)) {
        const auto event = nlohmann::json::parse(line, nullptr, false);
        if (event.is_object() && event.value("event", "") == "MessageReceived" &&
            event.value("name", "") == "bench") {
            const auto& parameters = event["parameters"];
            if (parameters.value("phase", "") == phase || parameters.value("phase", "") == "failed") {
                return parameters;
            }
        }
    }
    return std::nullopt;
}

void prepareInstall(const fs::path& application, int rounds) {
    fs::create_directories(application.parent_path());
    fs::copy(test::DemoChildFolder(), application, fs::copy_options::recursive);
    std::string page = bench::BenchPageHtml;
    page.replace(page.find("ROUNDS"), 6, std::to_string(rounds));
    page.replace(page.find("FILE_SIZE"), 9, std::to_string(fileSize));
    std::ofstream(application / "web" / "index.html") << page;
    fs::create_directories(application / "web" / "bench");
    std::string bytes(fileSize, '\0');
    std::mt19937_64 random(16);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const auto value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    std::ofstream(application / "web" / "bench" / "file.bin", std::ios::binary) << bytes;
    // The same content as the host's Base64 text, for the engine's own share of fileRead's way.
    std::ofstream(application / "web" / "bench" / "file.b64", std::ios::binary) << Base64Encode(bytes, 76);
    fs::create_directories(application / "listing");
    for (int i = 0; i < listedFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file-%05d.txt", i);
        std::ofstream(application / "listing" / name) << i;
    }
}

struct Peaks {
    std::size_t host = 0, child = 0, web = 0;
};

Peaks residentNow(pid_t runner) {
    Peaks now;
    now.host = residentBytes(runner);
    for (pid_t pid : descendants(runner, "velmorabundlewe")) {
        now.child += residentBytes(pid);
    }
    for (pid_t pid : descendants(runner, "WebKitWebProces")) {
        now.web += residentBytes(pid);
    }
    return now;
}

struct Spread {
    double median, low, high;
};

Spread spreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

// Each round's ratio of bridge over bare, its median and spread.
Spread ratios(const nlohmann::json& item) {
    std::vector<double> values;
    for (std::size_t i = 0; i < item["bridge"].size() && i < item["bare"].size(); ++i) {
        values.push_back(item["bridge"][i].get<double>() / item["bare"][i].get<double>());
    }
    return spreadOf(values);
}

Spread times(const nlohmann::json& values) {
    return spreadOf(values.get<std::vector<double>>());
}

} // namespace

int main(int argc, char** argv) {
    bench::RunUnderDisplay(argc, argv);
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind("--rounds=", 0) == 0) {
            rounds = std::max(1, std::stoi(std::string(argv[i]).substr(9)));
        }
    }
    test::ScratchFolder scratch;
    const fs::path home = scratch.Path / "home";
    const fs::path application = home / ".local/share/com.velmorabundle.demo/application";
    prepareInstall(application, rounds);
    const fs::path log = scratch.Path / "events.log";
    test::Program runner(
        fs::path(VELMORA_BIN_DIR) / "velmorabundle-run",
        {"--bundle-id=com.velmorabundle.demo", "--executable-name=velmorabundleweb", "--events"},
        test::PrivateHomeEnvironment(home), log);

    // The memory before the file reads, and the peaks while the page fetches the file bare and
    // while it reads it through fileReadBytes, each alone.
    Peaks before, bare, bytes;
    bool started = false;
    std::optional<nlohmann::json> results;
    const auto deadline = std::chrono::steady_clock::now() + 15min;
    const auto raise = [](Peaks& peak, const Peaks& now) {
        peak.host = std::max(peak.host, now.host);
        peak.child = std::max(peak.child, now.child);
        peak.web = std::max(peak.web, now.web);
    };
    while (std::chrono::steady_clock::now() < deadline && runner.Running()) {
        const Peaks now = residentNow(runner.Pid);
        if (benchReport(log, "file")) {
            // the alternating timing has begun
        } else if (benchReport(log, "peaks-bytes")) {
            raise(bytes, now);
        } else if (benchReport(log, "peaks-bare")) {
            if (!started) {
                started = true;
                before = now;
            }
            raise(bare, now);
        }
        if ((results = benchReport(log, "done"))) {
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    if (!results || results->value("phase", "") != "done") {
        std::cerr << "the page did not finish: " << (results ? results->dump() : "no report") << "\n";
        return 1;
    }

    const auto& r = *results;
    const auto line = [&](const char* what, const nlohmann::json& item, const char* goal, double target) {
        const Spread bridge = times(item["bridge"]), bare = times(item["bare"]), ratio = ratios(item);
        std::printf("%-44s %8.1f ms  baseline %8.1f ms  ratio %5.2f (%.2f-%.2f)", what, bridge.median,
                    bare.median, ratio.median, ratio.low, ratio.high);
        if (target > 0) {
            std::printf("  goal %s: %s", goal, ratio.median <= target ? "met" : "MISSED");
        }
        std::printf("\n");
    };
    std::printf("== the page's own figures (the same child serves both; %d rounds, medians and spread of the "
                "ratios; settings: means of 200)\n",
                rounds);
    std::printf("%-44s %8s     %-20s\n", "", "", "baseline: a bare fetch of the same bytes");
    line("8 MiB as bytes via fileRead + base64ToBytes", r["fileAsBase64"], "<= 1.5 x", 1.5);
    line("  against the engine alone on that way", r["engineBase64"], "", 0);
    std::printf("%-44s %8s     %-20s\n", "", "",
                "(baseline: a bare fetch of the Base64 text + Uint8Array.fromBase64)");
    line("8 MiB via fileReadBytes", r["file"], "<= 1.25 x", 1.25);
    line("directoryListing of 10,000 files", r["listing"], "<= 1.2 x", 1.2);
    line("settingRead round trip", r["settings"], "", 0);
    const Spread decode = times(r["decode"]["bridge"]), native = times(r["decode"]["bare"]),
                 old = times(r["decode"]["old"]), decodeRatio = ratios(r["decode"]);
    std::printf(
        "%-44s %8.1f ms  baseline %8.1f ms  ratio %5.2f (%.2f-%.2f)  (baseline: Uint8Array.fromBase64 "
        "alone)\n",
        "of which base64ToBytes alone", decode.median, native.median, decodeRatio.median, decodeRatio.low,
        decodeRatio.high);
    std::printf("%-44s %8.1f ms  (%.1f x the engine's own decode)\n",
                "  the former atob + Uint8Array.from way", old.median, old.median / native.median);
    const auto mib = [](std::size_t bytes) { return static_cast<double>(bytes) / MiB; };
    const double file = static_cast<double>(fileSize) / MiB;
    std::printf("peak resident memory (MiB; growth over the memory before, in files of %.0f MiB; goal <= 2 x "
                "each through fileReadBytes):\n",
                file);
    const auto peak = [&](const char* who, std::size_t from, std::size_t bare, std::size_t bytes) {
        const double growth = (mib(bytes) - mib(from)) / file;
        std::printf("  %-12s %7.0f; bare fetch -> %7.0f (%5.2f x); fileReadBytes -> %7.0f (%5.2f x): %s\n",
                    who, mib(from), mib(bare), (mib(bare) - mib(from)) / file, mib(bytes), growth,
                    growth <= 2 ? "met" : "MISSED");
    };
    peak("host", before.host, bare.host, bytes.host);
    peak("child", before.child, bare.child, bytes.child);
    peak("web process", before.web, bare.web, bytes.web);
    return 0;
}
