#pragma once
// Where the viewer's own files are: the web process extension, the error page.
#include <filesystem>

namespace VelmoraBundle::gtk {

// The resources folder beside the running program.
std::filesystem::path ViewerResourcesFolder();

} // namespace VelmoraBundle::gtk
