#pragma once
// The processes below one, as /proc shows them now: what the benchmarks measure of the host, its
// web processes and its child.
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace VelmoraBundle::bench {

// The root and every process below it, with its program name (as the kernel cuts it, 15 bytes).
inline std::vector<std::pair<pid_t, std::string>> ProcessTree(pid_t root) {
    struct Process {
        pid_t Parent = 0;
        std::string Name;
    };
    std::map<pid_t, Process> processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string id = entry.path().filename();
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // The name is between the first "(" and the last ")": it may hold either itself.
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 2 > text.size()) {
            continue;
        }
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        Process process;
        rest >> state >> process.Parent;
        process.Name = text.substr(open + 1, close - open - 1);
        processes[std::stoi(id)] = process;
    }
    std::vector<std::pair<pid_t, std::string>> tree;
    for (const auto& [pid, process] : processes) {
        for (pid_t up = pid; up > 1;) {
            if (up == root) {
                tree.emplace_back(pid, process.Name);
                break;
            }
            const auto found = processes.find(up);
            up = found == processes.end() ? 0 : found->second.Parent;
        }
    }
    return tree;
}

} // namespace VelmoraBundle::bench
