// Placeholder until this part of the host view lands.
#include "view/View.h"

namespace VelmoraBundle {

std::int64_t View::generatePortNumber() { return 0; }
void View::applicationLaunch() { raiseException("Failed to locate child application."); }
std::int64_t View::applicationLaunchProcess(const std::filesystem::path&, const std::string&) { return 0; }
void View::applicationKill() {}
} // namespace VelmoraBundle
