// The bridge through the real page: the host runner in a real window with the demo child, its
// page timing the 64 MiB file read, the listing of 10,000 files and the settings round trip,
// each beside a bare fetch of the same bytes from the same child (the baseline, measured in the
// same run, alternating). Prints the ratios and the peak memories of the child and of the web
// process during the file reads. Runs itself under a private X server when there is no display.
#include <unistd.h>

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
#include "bench/support/UnderDisplay.h"
#include "tests/support/DemoChild.h"
#include "tests/support/DesktopSession.h"
#include "tests/support/ScratchFolder.h"

using namespace VelmoraBundle;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t MiB = 1024 * 1024;
constexpr std::size_t fileSize = 64 * MiB;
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

// The processes below this one whose program name starts so.
std::vector<pid_t> descendants(pid_t root, const std::string& name) {
    std::map<pid_t, pid_t> parents;
    std::map<pid_t, std::string> names;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string id = entry.path().filename();
        if (id.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        parents[std::stoi(id)] = parent;
        names[std::stoi(id)] = text.substr(open + 1, close - open - 1);
    }
    std::vector<pid_t> found;
    for (const auto& [pid, parent] : parents) {
        for (pid_t up = parent; up > 1; up = parents.count(up) ? parents[up] : 0) {
            if (up == root) {
                if (names[pid].rfind(name, 0) == 0) {
                    found.push_back(pid);
                }
                break;
            }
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

void prepareInstall(const fs::path& application) {
    fs::create_directories(application.parent_path());
    fs::copy(test::DemoChildFolder(), application, fs::copy_options::recursive);
    std::ofstream(application / "web" / "index.html") << bench::BenchPageHtml;
    fs::create_directories(application / "web" / "bench");
    std::string bytes(fileSize, '\0');
    std::mt19937_64 random(16);
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const auto value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    std::ofstream(application / "web" / "bench" / "file.bin", std::ios::binary) << bytes;
    fs::create_directories(application / "listing");
    for (int i = 0; i < listedFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file-%05d.txt", i);
        std::ofstream(application / "listing" / name) << i;
    }
}

struct Peaks {
    std::size_t child = 0, web = 0;
};

} // namespace

int main(int argc, char** argv) {
    bench::RunUnderDisplay(argc, argv);
    test::ScratchFolder scratch;
    const fs::path home = scratch.Path / "home";
    const fs::path application = home / ".local/share/com.velmorabundle.demo/application";
    prepareInstall(application);
    const fs::path log = scratch.Path / "events.log";
    test::Program runner(
        fs::path(VELMORA_BIN_DIR) / "velmorabundle-run",
        {"--bundle-id=com.velmorabundle.demo", "--executable-name=velmorabundleweb", "--events"},
        test::PrivateHomeEnvironment(home), log);

    Peaks before, during;
    std::optional<nlohmann::json> results;
    bool filePhase = false;
    const auto deadline = std::chrono::steady_clock::now() + 15min;
    while (std::chrono::steady_clock::now() < deadline && runner.Running()) {
        Peaks now;
        for (pid_t pid : descendants(runner.Pid, "velmorabundlewe")) {
            now.child += residentBytes(pid);
        }
        for (pid_t pid : descendants(runner.Pid, "WebKitWebProces")) {
            now.web += residentBytes(pid);
        }
        if (!filePhase && benchReport(log, "file")) {
            filePhase = true;
            before = now;
        }
        if (filePhase && !benchReport(log, "base64")) {
            during.child = std::max(during.child, now.child);
            during.web = std::max(during.web, now.web);
        }
        if ((results = benchReport(log, "done"))) {
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    if (!results || results->value("phase", "") != "done") {
        std::cerr << "the page did not finish: " << (results ? results->dump() : "no report") << "\n";
        return 1;
    }
    // What stays once the reads are delivered: the least seen over the next two seconds.
    Peaks after{SIZE_MAX, SIZE_MAX};
    for (int i = 0; i < 100; ++i) {
        Peaks now;
        for (pid_t pid : descendants(runner.Pid, "velmorabundlewe")) {
            now.child += residentBytes(pid);
        }
        for (pid_t pid : descendants(runner.Pid, "WebKitWebProces")) {
            now.web += residentBytes(pid);
        }
        after.child = std::min(after.child, now.child);
        after.web = std::min(after.web, now.web);
        std::this_thread::sleep_for(20ms);
    }

    const auto line = [&](const char* what, const nlohmann::json& item, const char* target) {
        const double bridge = item["bridge"], bare = item["bare"];
        std::printf("%-26s bridge %9.2f ms   bare fetch %9.2f ms   ratio %5.2f %s\n", what, bridge, bare,
                    bridge / bare, target);
    };
    std::cout << "== page bench (the same child serves both; medians, the settings' means)\n";
    line("fileRead 64 MiB (bytes)", (*results)["file"], "(target <= 3)");
    line("directoryListing 10,000", (*results)["listing"], "(target <= 3)");
    line("settingRead round trip", (*results)["settings"], "");
    std::printf("%-26s %9.2f ms once\n", "fileRead 64 MiB (Base64)",
                (*results)["fileAsBase64"].get<double>());
    const auto mib = [](std::size_t bytes) { return static_cast<double>(bytes) / MiB; };
    std::printf(
        "memory while the file is read as bytes and fetched bare, alternating (MiB): child %.0f -> peak %.0f "
        "-> after %.0f (peak growth %.2f x "
        "file); web process %.0f -> peak %.0f -> after %.0f (peak growth %.2f x file); target <= 3 x\n",
        mib(before.child), mib(during.child), mib(after.child), mib(during.child - before.child) / 64.0,
        mib(before.web), mib(during.web), mib(after.web), mib(during.web - before.web) / 64.0);
    return 0;
}
