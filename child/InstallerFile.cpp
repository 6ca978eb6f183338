#include "child/InstallerFile.h"

namespace VelmoraBundle {

std::string InstallerFileName(std::string_view downloadURL) {
    std::string_view name = downloadURL.substr(0, downloadURL.find_first_of("?#"));
    const auto separator = name.find_last_of("/\\");
    if (separator != std::string_view::npos) {
        name.remove_prefix(separator + 1);
    }
    const auto point = name.rfind('.');
    if (point != std::string_view::npos) {
        name.remove_prefix(point + 1);
    }
    return "update." + std::string(name);
}

} // namespace VelmoraBundle
