#include "storage/LocalTime.h"

#include <cstdio>
#include <cstdlib>

namespace VelmoraBundle {

std::string IsoLocalDateTime(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    char text[96];
    const long offset = local.tm_gmtoff;
    const long magnitude = std::labs(offset);
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  offset < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
    return text;
}

} // namespace VelmoraBundle
