#include <gtest/gtest.h>

#include <climits>

#include "view/WindowPlacement.h"

using namespace VelmoraBundle;

namespace {

// The primary monitor with a panel at its top, and a second one to its right, lower.
const std::vector<platform::DesktopArea> twoMonitors{{0, 30, 1600, 1170}, {1600, 200, 1280, 1024}};

TEST(WindowPlacement, APositionWhereTheWindowCanBeGrabbedStaysOtherwiseItCentresOnThePrimary) {
    struct Case {
        const char* what;
        WindowPosition remembered;
        int width, height;
        WindowPosition expected;
    };
    const WindowPosition centred{(1600 - 900) / 2, 30 + (1170 - 875) / 2};
    const Case cases[] = {
        {"on the primary", {100, 100}, 900, 875, {100, 100}},
        {"on the second", {2000, 300}, 900, 875, {2000, 300}},
        {"across both", {1200, 250}, 900, 875, {1200, 250}},
        {"mostly off the primary's left edge, a grip still on it", {-836, 100}, 900, 875, {-836, 100}},
        {"one pixel short of a grip", {-837, 100}, 900, 875, centred},
        {"under the panel and above the screen", {100, -900}, 900, 875, centred},
        {"on a third monitor unplugged since", {3500, 200}, 900, 875, centred},
        {"in the gap above the second monitor", {2000, -700}, 900, 875, centred},
        {"far away", {INT_MAX - 10, INT_MAX - 10}, 900, 875, centred},
        {"far away the other way", {INT_MIN + 10, INT_MIN + 10}, 900, 875, centred},
        // A window smaller than a grip needs to lie inside as a whole.
        {"a small window inside", {1550, 1150}, 40, 20, {1550, 1150}},
        {"a small window half out", {1580, 1190}, 40, 20, {(1600 - 40) / 2, 30 + (1170 - 20) / 2}},
        // Larger than the primary: its top-left corner at the work area's.
        {"larger than the primary", {5000, 5000}, 2000, 1500, {0, 30}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlaceOnMonitors(c.remembered, c.width, c.height, twoMonitors), c.expected) << c.what;
    }
}

TEST(WindowPlacement, WithoutKnownMonitorsThePositionStays) {
    EXPECT_EQ(PlaceOnMonitors({5000, -4000}, 900, 875, {}), (WindowPosition{5000, -4000}));
}

} // namespace
