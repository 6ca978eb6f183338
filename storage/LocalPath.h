#pragma once
// The placeholder table of page paths: "{desktop}", "{appuser}" and the rest, each standing for
// the native path of a folder. Keys compare without regard to case.
#include <string>
#include <utility>
#include <vector>

namespace VelmoraBundle {

struct LocalPathDefinitions {
    // In the order they are filled; an empty folder means the folder is not known (yet).
    std::vector<std::pair<std::string, std::string>> Entries;
    const std::string* Find(const std::string& placeholder) const;
};

} // namespace VelmoraBundle
