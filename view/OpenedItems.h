#pragma once
// What a start of the application was given to open: URLs of the schemes it declares, and files.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace VelmoraBundle {

struct OpenedItems {
    std::vector<std::string> URLs;
    std::vector<std::string> Paths; // absolute, as given or as a file: URL names them
    bool Empty() const { return URLs.empty() && Paths.empty(); }
};

// The absolute path of an existing file or folder named by path, if there is one.
using ExistingFile = std::function<std::optional<std::string>(const std::string& path)>;

// Sorts a start's arguments: a URL whose scheme is one of schemes (compared without regard to
// case), a file: URL of an existing file, or the path of one. Anything else, options among them,
// goes to refused: never loaded, never opened.
OpenedItems SortOpened(const std::vector<std::string>& arguments, const std::vector<std::string>& schemes,
                       const ExistingFile& existingFile, std::vector<std::string>& refused);

} // namespace VelmoraBundle
