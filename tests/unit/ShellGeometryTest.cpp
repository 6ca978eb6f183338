#include <gtest/gtest.h>

#include "shell/Geometry.h"

using namespace VelmoraBundle;

namespace {

struct CoverCase {
    const char* name;
    double surfaceWidth, surfaceHeight, pictureWidth, pictureHeight;
    platform::DrawRect expected;
};

TEST(CoverRect, CoversTheSurfaceCentredAndCutsTheOverflowEqually) {
    const CoverCase cases[] = {
        // Wider in proportion: scaled to the height, cut equally left and right.
        {"wider", 544, 272, 1000, 200, {-408, 0, 1360, 272}},
        // Taller: scaled to the width, cut equally at top and bottom.
        {"taller", 544, 272, 200, 1000, {0, -1224, 544, 2720}},
        // Same proportions: fills exactly, nothing cut.
        {"equal", 544, 272, 1088, 544, {0, 0, 544, 272}},
        {"smaller picture grows", 800, 400, 100, 50, {0, 0, 800, 400}},
        // After a resize of the window to a square.
        {"square surface", 300, 300, 1088, 544, {-150, 0, 600, 300}},
    };
    for (const auto& c : cases) {
        const auto rect = CoverRect(c.surfaceWidth, c.surfaceHeight, c.pictureWidth, c.pictureHeight);
        EXPECT_DOUBLE_EQ(rect.Left, c.expected.Left) << c.name;
        EXPECT_DOUBLE_EQ(rect.Top, c.expected.Top) << c.name;
        EXPECT_DOUBLE_EQ(rect.Width, c.expected.Width) << c.name;
        EXPECT_DOUBLE_EQ(rect.Height, c.expected.Height) << c.name;
        // No empty margins: the drawn rectangle contains the whole surface.
        EXPECT_LE(rect.Left, 0) << c.name;
        EXPECT_LE(rect.Top, 0) << c.name;
        EXPECT_GE(rect.Left + rect.Width, c.surfaceWidth - 1e-9) << c.name;
        EXPECT_GE(rect.Top + rect.Height, c.surfaceHeight - 1e-9) << c.name;
    }
}

TEST(CoverRect, EmptyPictureDrawsNothing) {
    EXPECT_EQ(CoverRect(544, 272, 0, 0), platform::DrawRect{});
}

TEST(CentredOffset, TruncatesTowardZero) {
    EXPECT_EQ(CentredOffset(900, 413), 243); // 243.5
    EXPECT_EQ(CentredOffset(1600, 544), 528);
    EXPECT_EQ(CentredOffset(414, 413), 0);    // 0.5
    EXPECT_EQ(CentredOffset(100, 413), -156); // -156.5, not -157
    EXPECT_EQ(CentredOffset(413, 413), 0);
}

} // namespace

TEST(PlaceInWorkArea, CentresInsideTheAreaWithTheTitleBarAndShrinksToFit) {
    struct Case {
        platform::ScreenArea area;
        platform::ScreenArea expected;
    };
    const Case cases[] = {
        // A 1000-pixel screen less a 48-pixel panel at its top holds the window and its title bar.
        {{0, 48, 1280, 952}, {190, 88 + 18, 900, 875}},
        // Too low for it: shrunk to the area less the title bar, flush below the title bar.
        {{0, 0, 1024, 768}, {62, 40, 900, 728}},
        // Too narrow as well, on a second screen to the right.
        {{1600, 0, 800, 600}, {1600, 40, 800, 560}},
        // No screen known: the size stays.
        {{0, 0, 0, 0}, {0, 0, 900, 875}},
    };
    for (const Case& c : cases) {
        const auto placed = PlaceInWorkArea(900, 875, c.area, 40);
        SCOPED_TRACE(testing::Message()
                     << c.area.Left << "," << c.area.Top << " " << c.area.Width << "x" << c.area.Height);
        EXPECT_EQ(placed.Left, c.expected.Left);
        EXPECT_EQ(placed.Top, c.expected.Top);
        EXPECT_EQ(placed.Width, c.expected.Width);
        EXPECT_EQ(placed.Height, c.expected.Height);
        if (c.area.Height > 0) {
            EXPECT_GE(placed.Top - 40, c.area.Top);
            EXPECT_LE(placed.Top + placed.Height, c.area.Top + c.area.Height);
        }
    }
}
