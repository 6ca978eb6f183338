#include "platform/LocalTime.h"

#include <time.h>

namespace VelmoraBundle::platform {

LocalDateTime ToLocalTime(std::time_t moment) {
    std::tm local{};
    localtime_s(&local, &moment);
    // The offset is what the local fields, read as UTC, are ahead of the moment.
    std::tm fields = local;
    const long offset = static_cast<long>(_mkgmtime(&fields) - moment);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
            local.tm_min,         local.tm_sec,     offset};
}

} // namespace VelmoraBundle::platform
