#pragma once
// Settings the host keeps for itself in the settings database, beside the page's. Their names
// start with "velmorabundle.", which the page's setting messages can neither read nor write.
#include <string>

namespace VelmoraBundle {

// The page's zoom, as a factor (1 is 100 %).
inline constexpr const char* ZoomSetting = "velmorabundle.zoom";

// Whether name is one of the host's own settings (byte for byte, as the database compares names).
bool IsHostSetting(const std::string& name);

} // namespace VelmoraBundle
