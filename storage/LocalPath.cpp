// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

std::optional<std::filesystem::path> View::parseLocalPath(const std::string&) { return std::nullopt; }
} // namespace VelmoraBundle
