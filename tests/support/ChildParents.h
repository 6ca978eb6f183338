#pragma once
// Where to look for the host's child application: it is not the host's own child but its
// guardian's, a child of the host.
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace VelmoraBundle::test {

// The host and its children, as a list for "pgrep -P".
inline std::string ChildParents(pid_t host) {
    std::string parents = std::to_string(host);
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(host) + "/task", error)) {
        std::ifstream children(task.path() / "children");
        std::string child;
        while (children >> child) {
            parents += "," + child;
        }
    }
    return parents;
}

} // namespace VelmoraBundle::test
