#include <gtest/gtest.h>

#include "support/DemoRig.h"

using namespace VelmoraBundle;
using VelmoraBundle::test::DemoFixture;

namespace {

using TrayItem = DemoFixture;

TEST_F(TrayItem, DoubleClickShowsTheHiddenWindowAgain) {
    open();
    fake::FakeTrayItem& tray = *controls.LastTrayItem;
    EXPECT_FALSE(mainWindow().Visible());
    tray.Press(platform::TrayDoubleClick);
    EXPECT_TRUE(mainWindow().Visible());
    // Already visible: shown again, still the one window.
    tray.Press(platform::TrayDoubleClick);
    EXPECT_TRUE(mainWindow().Visible());
    EXPECT_EQ(mainWindow().ShowCount, 2);
    EXPECT_TRUE(controls.MenusShown.empty());
}

TEST_F(TrayItem, OtherPressesDoNothing) {
    open();
    for (int code : {0, 1, 100, 103, -1}) {
        controls.LastTrayItem->Press(code);
    }
    EXPECT_FALSE(mainWindow().Visible());
    EXPECT_TRUE(controls.MenusShown.empty());
    EXPECT_FALSE(platform.Application.QuitStatus);
}

TEST_F(TrayItem, RightButtonMenuExitEndsTheProgram) {
    auto& window = open();
    controls.MenuChoices = {std::string("exit")};
    controls.LastTrayItem->Press(platform::TrayRightButton);
    EXPECT_EQ(controls.MenusShown, (std::vector<std::vector<std::string>>{{"Exit"}}));
    EXPECT_TRUE(window.isClosing);
    EXPECT_TRUE(mainWindow().Closed);
    EXPECT_EQ(platform.Application.QuitStatus, 0);
}

TEST_F(TrayItem, DismissedMenuChangesNothing) {
    auto& window = open();
    controls.LastTrayItem->Press(platform::TrayRightButton);
    EXPECT_EQ(controls.MenusShown.size(), 1u);
    EXPECT_FALSE(window.isClosing);
    EXPECT_FALSE(mainWindow().Closed);
    EXPECT_FALSE(platform.Application.QuitStatus);
}

TEST_F(TrayItem, ExitCancelledAtTheUnsavedChangesQuestionKeepsRunning) {
    auto& window = open();
    mainWindow().Show();
    mainWindow().SetModified(true);
    controls.MenuChoices = {std::string("Exit")};
    platform.Dialogs.MessageAnswers = {platform::DialogResult::Cancel};
    controls.LastTrayItem->Press(platform::TrayRightButton);
    EXPECT_FALSE(mainWindow().Closed);
    EXPECT_TRUE(mainWindow().Visible());
    EXPECT_FALSE(platform.Application.QuitStatus);
    EXPECT_FALSE(window.HostViewClosing());
    EXPECT_TRUE(window.isClosing);

    // The next close, its close button included, asks again instead of hiding.
    platform.Dialogs.MessageAnswers = {platform::DialogResult::Action};
    mainWindow().Close();
    EXPECT_EQ(platform.Dialogs.MessageRequests.size(), 2u);
    EXPECT_TRUE(mainWindow().Closed);
    EXPECT_EQ(platform.Application.QuitStatus, 0);
}

// A notification area that draws the menu itself (a StatusNotifierItem host) gets its items
// from the item and reports the choice; the choice acts as one made in the popped-up menu.
TEST_F(TrayItem, MenuShownByTheNotificationAreaOffersExitAndItsChoiceActs) {
    auto& window = open();
    fake::FakeTrayItem& tray = *controls.LastTrayItem;
    EXPECT_EQ(tray.Menu, (std::vector<std::string>{"Exit"}));
    for (const char* other : {"Exit ", "Exi", ""}) {
        tray.ChooseFromMenu(other);
        EXPECT_FALSE(window.isClosing) << other;
        EXPECT_FALSE(mainWindow().Closed) << other;
    }
    EXPECT_FALSE(platform.Application.QuitStatus);
    // Compared without regard to case, as a choice from the popped-up menu is.
    tray.ChooseFromMenu("EXIT");
    EXPECT_TRUE(controls.MenusShown.empty());
    EXPECT_TRUE(window.isClosing);
    EXPECT_TRUE(mainWindow().Closed);
    EXPECT_EQ(platform.Application.QuitStatus, 0);
}

} // namespace
