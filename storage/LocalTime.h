#pragma once
// Dates as ISO 8601 text in local time with the local offset, e.g. "2026-12-31T04:05:06+01:00".
#include <ctime>
#include <string>

namespace VelmoraBundle {

std::string IsoLocalDateTime(std::time_t moment);

} // namespace VelmoraBundle
