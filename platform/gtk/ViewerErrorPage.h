#pragma once
// The page the viewer shows of its own when a load of the application fails: what failed, the
// address, and a "Try again" button that loads the address again.
#include <filesystem>
#include <string>

namespace VelmoraBundle::gtk {

// The page for a failed load of address; reason says what went wrong. The page is made from
// "error-page.html" in the resources folder, with its texts HTML-escaped.
std::string ViewerErrorPage(const std::filesystem::path& resourcesFolder, const std::string& address,
                            const std::string& reason);

// The resources folder beside the running program.
std::filesystem::path ViewerResourcesFolder();

} // namespace VelmoraBundle::gtk
