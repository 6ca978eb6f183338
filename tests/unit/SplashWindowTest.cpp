/*
 * Drives the splash window on fake controls, which record its design, visibility and painting, so
 * no real screen is needed. The fixture builds a new, still hidden window for each test; the tests
 * then show it, set its status or close it and read the outcome from the fakes. Controls are
 * looked up by window, kind and, where there are several, position. The failing construction is
 * tested without the fixture, which would need a finished window.
 */
#include <gtest/gtest.h>

#include "platform/fake/FakeControls.h"
#include "shell/windowSplash.h"
#include "support/ScratchFolder.h"

using namespace VelmoraBundle;

namespace {

struct SplashWindow : ::testing::Test {
    test::ScratchFolder scratch;
    fake::FakeControls controls;
    windowSplash splash{controls, scratch.Path};

    // The result is dereferenced unchecked, so the window must hold a progress control.
    fake::FakeControlState& progress() { return *controls.Find(splash.Window(), "progress"); }
};

TEST_F(SplashWindow, IsBuiltAsDesignedAndHidden) {
    ASSERT_EQ(controls.PlainWindows.size(), 1u);
    const fake::FakeWindow& window = *controls.PlainWindows[0];
    EXPECT_FALSE(window.Visible());
    EXPECT_EQ(window.Width(), 544);
    EXPECT_EQ(window.Height(), 272);
    const auto& design = controls.Designs.at(splash.Window());
    EXPECT_EQ(design.Background, (platform::Color{0x00, 0x73, 0xFF}));
    EXPECT_EQ(design.MinimumWidth, 64);
    EXPECT_EQ(design.MaximumHeight, 32000);

    EXPECT_EQ(splash.Status(), "Loading...");
    const auto& label = *controls.Find(splash.Window(), "label");
    EXPECT_TRUE(label.Style.Bold);
    EXPECT_EQ(label.Style.Points, 24);
    EXPECT_TRUE(label.Style.Centred);
    EXPECT_FALSE(progress().Visible);
    EXPECT_EQ(progress().Maximum, 100);
    // The value starts at 0 with the bar hidden, although setting 0 later shows it.
    EXPECT_EQ(splash.StatusValue(), 0);
}

TEST_F(SplashWindow, ShowCentresOnTheMainScreen) {
    // The odd size leaves half a pixel each way, which is dropped; the non-zero corner shows that
    // the offset is added to the screen's own position.
    controls.MainScreen = {100, 50, 1601, 901};
    splash.Show();
    const fake::FakeWindow& window = *controls.PlainWindows[0];
    EXPECT_TRUE(window.Visible());
    EXPECT_EQ(window.Left(), 100 + 528); // (1601 - 544) / 2 = 528.5
    EXPECT_EQ(window.Top(), 50 + 314);   // (901 - 272) / 2 = 314.5
}

TEST_F(SplashWindow, ProgressBarShowsOnlyWhileAValueIsKnown) {
    struct Step {
        double value;
        bool visible;
    };
    // -1 means that no value is known, while 0 is a known value and shows the bar. Going back to
    // -1 after 55.5 checks that a visible bar is hidden again.
    const Step steps[] = {{-1, false}, {-1, false}, {0, true}, {55.5, true}, {-1, false}, {100, true}};
    for (const auto& step : steps) {
        splash.StatusValue(step.value);
        EXPECT_EQ(progress().Visible, step.visible) << step.value;
        EXPECT_EQ(splash.StatusValue(), step.value);
    }
}

TEST_F(SplashWindow, BackdropIsPaintedWithCoverScaling) {
    auto* backdrop = controls.Find(splash.Window(), "canvas", 0);
    ASSERT_TRUE(backdrop && backdrop->PaintHandler);
    EXPECT_TRUE(backdrop->Locks[0] && backdrop->Locks[1] && backdrop->Locks[2] && backdrop->Locks[3]);
    // The fake background is 1088 x 544; a wider surface cuts it at top and bottom.
    fake::RecordingPainter painter(1088, 300);
    backdrop->PaintHandler(painter);
    ASSERT_EQ(painter.Drawn.size(), 1u);
    EXPECT_EQ(painter.Drawn[0].Source, (platform::DrawRect{0, 0, 1088, 544}));
    // The width fits at scale 1, so the height stays 544 and the top is (300 - 544) / 2 = -122.
    EXPECT_EQ(painter.Drawn[0].Destination, (platform::DrawRect{0, -122, 1088, 544}));
    // The logo canvas shows its picture as its backdrop.
    auto* logo = controls.Find(splash.Window(), "canvas", 1);
    ASSERT_TRUE(logo && logo->Backdrop);
    EXPECT_EQ(logo->Left(), 65);
    EXPECT_EQ(logo->Top(), 76);
}

TEST_F(SplashWindow, AfterCloseWritesGoNowhere) {
    splash.Show();
    splash.Close();
    EXPECT_FALSE(splash.IsOpen());
    EXPECT_TRUE(controls.PlainWindows.empty());
    // Nothing is left to compare after closing: the test passes if both setters and a second Close
    // return without throwing or crashing.
    splash.Status("Building view...");
    splash.StatusValue(10);
    splash.Close();
}

TEST(SplashWindowPictures, MissingPictureFailsConstruction) {
    test::ScratchFolder scratch;
    fake::FakeControls controls;
    controls.PictureSizes.erase("v4_bg.png");
    EXPECT_THROW(windowSplash(controls, scratch.Path), std::runtime_error);
}

} // namespace
