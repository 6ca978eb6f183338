// Dates as ISO 8601 text with the offset of the local time zone.
#include <gtest/gtest.h>

#include <ctime>

#include "storage/LocalTime.h"
#include "support/ScopedEnvironment.h"

using namespace VelmoraBundle;

namespace {

TEST(LocalTime, WritesTheLocalDateWithItsOffset) {
    struct Case {
        const char* zone;
        std::time_t moment;
        const char* text;
    };
    // Zones in the form that both POSIX and the Windows C runtime read from TZ.
    for (const Case& c : {Case{"UTC0", 0, "1970-01-01T00:00:00+00:00"},
                          {"CET-1", 1'798'686'306, "2026-12-31T04:05:06+01:00"},
                          {"NST3:30", 1'798'686'306, "2026-12-30T23:35:06-03:30"},
                          {"NPT-5:45", 1'798'686'306, "2026-12-31T08:50:06+05:45"},
                          {"UTC0", 253'402'300'799, "9999-12-31T23:59:59+00:00"},
                          {"UTC0", 253'402'300'800, "10000-01-01T00:00:00+00:00"},
                          // Beyond the years that Windows' C runtime converts itself.
                          {"CET-1", 253'402'300'799, "10000-01-01T00:59:59+01:00"},
                          {"NST3:30", -86'400, "1969-12-30T20:30:00-03:30"}}) {
        test::ScopedEnvironment environment;
        environment.Set("TZ", c.zone);
        tzset();
        EXPECT_EQ(IsoLocalDateTime(c.moment), c.text) << c.zone << " " << c.moment;
    }
    tzset();
}

} // namespace
