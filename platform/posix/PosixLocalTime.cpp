#include "platform/LocalTime.h"

namespace VelmoraBundle::platform {

LocalDateTime ToLocalTime(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,  local.tm_hour,
            local.tm_min,         local.tm_sec,     local.tm_gmtoff};
}

} // namespace VelmoraBundle::platform
