#include "storage/HostSettings.h"

namespace VelmoraBundle {

bool IsHostSetting(const std::string& name) {
    return name.rfind("velmorabundle.", 0) == 0;
}

} // namespace VelmoraBundle
