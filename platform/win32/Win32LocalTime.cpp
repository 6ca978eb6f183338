#include "platform/LocalTime.h"

#include <time.h>

#include <algorithm>
#include <chrono>

namespace VelmoraBundle::platform {

namespace {

// The C runtime converts moments from 1970 to the end of the year 3000 only, local fields
// included: a day's margin at each end keeps every zone's local time within.
constexpr std::time_t runtimeFirst = 86'400;
constexpr std::time_t runtimeLast = 32'535'215'999 - 86'400;

} // namespace

// The runtime gives the zone's offset (TZ when set, else the system's zone); the fields come from
// the calendar, so that a moment beyond the runtime's years keeps the offset of its nearest one.
LocalDateTime ToLocalTime(std::time_t moment) {
    const std::time_t near = std::clamp(moment, runtimeFirst, runtimeLast);
    std::tm local{};
    long offset = 0;
    if (localtime_s(&local, &near) == 0) {
        // The offset is what the local fields, read as UTC, are ahead of the moment.
        std::tm fields = local;
        offset = static_cast<long>(_mkgmtime(&fields) - near);
    }
    using namespace std::chrono;
    const sys_seconds at{seconds{moment + offset}};
    const sys_days day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count()),
            offset};
}

} // namespace VelmoraBundle::platform
