/*
 * Resolves /proc/self/exe, so the result does not depend on the working directory; failure gives
 * an empty path.
 */
#include "platform/gtk/ViewerResources.h"

namespace VelmoraBundle::gtk {

std::filesystem::path ViewerResourcesFolder() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path() / "resources";
}

} // namespace VelmoraBundle::gtk
