/*
 * Fills a fixed 25-character template in place with the local date, time and offset, and leaves
 * years that do not fit its four digits to snprintf.
 */
#include "storage/LocalTime.h"

#include <cstdio>
#include <cstdlib>

#include "platform/LocalTime.h"

namespace VelmoraBundle {

std::string IsoLocalDateTime(std::time_t moment) {
    const platform::LocalDateTime local = platform::ToLocalTime(moment);
    const long offset = local.UtcOffset;
    const long magnitude = std::labs(offset);
    const int year = local.Year;
    if (year < 0 || year > 9999) {
        char text[96];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", year, local.Month,
                      local.Day, local.Hour, local.Minute, local.Second, offset < 0 ? '-' : '+',
                      magnitude / 3600, (magnitude % 3600) / 60);
        return text;
    }
    // Written digit by digit: a listing of thousands of files writes two dates for each.
    std::string text = "0000-00-00T00:00:00+00:00";
    // Writes from the last digit back, so short values keep leading zeros: value 7 at width 2
    // gives "07". Expects a value of zero or more.
    const auto put = [&text](std::size_t at, long value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) {
            text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
        }
    };
    put(0, year, 4);
    put(5, local.Month, 2);
    put(8, local.Day, 2);
    put(11, local.Hour, 2);
    put(14, local.Minute, 2);
    put(17, local.Second, 2);
    text[19] = offset < 0 ? '-' : '+';
    // An offset of -12600 seconds gives sign '-', hours 12600 / 3600 = 3 and minutes 1800 / 60 =
    // 30: "-03:30".
    put(20, magnitude / 3600 % 100, 2);
    put(23, magnitude % 3600 / 60, 2);
    return text;
}

} // namespace VelmoraBundle
