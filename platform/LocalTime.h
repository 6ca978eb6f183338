#pragma once
// A moment in the local time zone of the system.
#include <ctime>

namespace VelmoraBundle::platform {

struct LocalDateTime {
    int Year = 1970;
    int Month = 1; // 1 to 12
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    long UtcOffset = 0; // seconds east of UTC at that moment
};

LocalDateTime ToLocalTime(std::time_t moment);

} // namespace VelmoraBundle::platform
