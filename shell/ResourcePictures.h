#pragma once
// The pictures of the host's resources folder, each loaded once by file name and kept for the
// life of the process.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Controls.h"

namespace VelmoraBundle {

// The picture `name` of the resources folder; the first call loads it, later calls share it.
// A missing or unreadable file raises a runtime error naming it.
std::shared_ptr<const platform::Picture> ResourcePicture(platform::Controls& controls,
                                                         const std::filesystem::path& resources,
                                                         const std::string& name);

} // namespace VelmoraBundle
