// The page's zoom: its steps, and the level kept for the next start.
#include <gtest/gtest.h>

#include "storage/HostSettings.h"
#include "support/RecordingView.h"
#include "view/ZoomLevels.h"

using namespace VelmoraBundle;
using test::RecordingView;
using test::ViewFixture;

namespace {

// A table takes NextZoomLevel up, down and back to 1.0, and viewers that record their levels show
// that a zoom step reaches both the engine and the settings. The setting holds the percentage as
// text, and a later view given the same settings applies that level to its viewer when it loads.
TEST(ZoomLevels, StepsInOutAndBack) {
    struct Case {
        double from;
        int direction;
        double to;
    };
    const Case cases[] = {
        {1.0, 1, 1.1},  {1.1, 1, 1.25},  {1.0, -1, 0.9}, {0.9, -1, 0.8},
        {2.5, 0, 1.0},  {3.0, 1, 3.0},   {0.3, -1, 0.3}, // the ends stay
        {1.05, 1, 1.1}, {1.05, -1, 1.0},                 // between two steps
    };
    for (const Case& entry : cases) {
        EXPECT_DOUBLE_EQ(NextZoomLevel(entry.from, entry.direction), entry.to)
            << entry.from << " " << entry.direction;
    }
    EXPECT_DOUBLE_EQ(KnownZoomLevel(1.25), 1.25);
    // 1.3 is not moved to its neighbour 1.25: a level that is no step counts as 1.0.
    EXPECT_DOUBLE_EQ(KnownZoomLevel(1.3), 1.0);
}

struct Zoom : ViewFixture {};

TEST_F(Zoom, EachStepIsSetAndKeptForTheNextStart) {
    std::map<std::string, SettingValue> kept;
    {
        RecordingView view(platform);
        loadRemote(view);
        auto& viewer = *platform.LastViewer;
        EXPECT_TRUE(viewer.ZoomLevels.empty()) << "100 % is the engine's own";
        viewer.Zoom(1);
        viewer.Zoom(1);
        viewer.Zoom(-1);
        EXPECT_EQ(viewer.ZoomLevels, (std::vector<double>{1.1, 1.25, 1.1}));
        EXPECT_EQ(view.Settings[ZoomSetting], SettingValue(std::string("110")));
        // Copied because the view and its settings end with this block.
        kept = view.Settings;
    }
    RecordingView again(platform);
    again.Settings = kept;
    loadRemote(again);
    EXPECT_EQ(platform.LastViewer->ZoomLevels, (std::vector<double>{1.1}));
}

TEST_F(Zoom, AStoredLevelThatIsNoStepIsOneHundredPercent) {
    // Text, nothing, a number that is no step, and a step with a minus sign.
    for (const std::string stored : {"abc", "", "7", "-110"}) {
        RecordingView view(platform);
        view.Settings[ZoomSetting] = stored;
        loadRemote(view);
        EXPECT_TRUE(platform.LastViewer->ZoomLevels.empty()) << stored;
        // One step up gives 1.1, so the viewer really stood at 1.0.
        platform.LastViewer->Zoom(1);
        EXPECT_EQ(platform.LastViewer->ZoomLevels, std::vector<double>{1.1}) << stored;
    }
}

} // namespace
