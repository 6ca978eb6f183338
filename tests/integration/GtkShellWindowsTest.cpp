/*
 * Checks how tray button presses become codes, how the splash window opens and reports its status,
 * and how pictures load from the resources folder. The tray test calls a static mapping and needs
 * no display; the other two state that need before they build any controls. The splash test has to
 * run the GTK loop itself, because a shown window is mapped only while events are processed.
 */
#include <gtest/gtest.h>

#include "platform/gtk/GtkControls.h"
#include "platform/gtk/GtkPlainWindow.h"
#include "platform/gtk/GtkTrayItem.h"
#include "shell/windowSplash.h"
#include "support/GtkLoop.h"

using namespace VelmoraBundle;

namespace {

const std::filesystem::path resources = VELMORA_BIN_DIR "/resources";

TEST(GtkTrayItem, ButtonPressesMapToTheTrayCodes) {
    struct Case {
        GdkEventType type;
        guint button;
        int code;
    };
    // A code of 0 is expected where the type and button form no known tray press, such as a triple
    // press or the middle button.
    const Case cases[] = {
        {GDK_2BUTTON_PRESS, GDK_BUTTON_PRIMARY, platform::TrayDoubleClick},
        {GDK_BUTTON_PRESS, GDK_BUTTON_SECONDARY, platform::TrayRightButton},
        // The presses of a double click before the double-press are plain left presses.
        {GDK_BUTTON_PRESS, GDK_BUTTON_PRIMARY, gtk::TrayLeftButton},
        {GDK_2BUTTON_PRESS, GDK_BUTTON_SECONDARY, 0},
        {GDK_3BUTTON_PRESS, GDK_BUTTON_PRIMARY, 0},
        {GDK_BUTTON_PRESS, GDK_BUTTON_MIDDLE, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gtk::GtkTrayItem::PressCode(c.type, c.button), c.code) << c.type << " " << c.button;
    }
}

TEST(GtkSplash, OpensCentredOnTheMainScreenAndFollowsItsStatus) {
    VELMORA_REQUIRE_DISPLAY();
    gtk::GtkControls controls;
    windowSplash splash(controls, resources);
    splash.Show();
    // The splash hands out a general window; the GTK type is needed for the native handle used
    // below.
    auto* window = dynamic_cast<gtk::GtkPlainWindow*>(splash.Window());
    ASSERT_TRUE(window);
    ASSERT_TRUE(test::RunGtkUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->Handle())); }));
    // Being mapped does not mean being placed yet, so the loop runs on before the position is
    // read.
    test::RunGtkFor(std::chrono::milliseconds(200));
    const auto screen = controls.Screen(0);
    // On a 1920x1080 screen at 0,0 this gives left (1920 - 544) / 2 = 688 and top (1080 - 272) / 2
    // = 404.
    EXPECT_EQ(window->Left(), screen.Left + (screen.Width - 544) / 2);
    EXPECT_EQ(window->Top(), screen.Top + (screen.Height - 272) / 2);
    EXPECT_EQ(window->Width(), 544);
    EXPECT_EQ(window->Height(), 272);
    EXPECT_FALSE(gtk_window_get_decorated(window->Handle()));

    splash.Status("Launching application...");
    splash.StatusValue(40);
    EXPECT_EQ(splash.Status(), "Launching application...");
    EXPECT_EQ(splash.StatusValue(), 40);
    test::RunGtkFor(std::chrono::milliseconds(100));
    splash.Close();
    EXPECT_FALSE(splash.IsOpen());
}

TEST(GtkControls, MissingPictureNamesTheFile) {
    VELMORA_REQUIRE_DISPLAY();
    gtk::GtkControls controls;
    try {
        controls.LoadPicture(resources / "missing.png");
        FAIL() << "loaded a missing picture";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("missing.png"), std::string::npos);
    }
    const auto logo = controls.LoadPicture(resources / "logo_50x50.png");
    EXPECT_EQ(logo->Width(), 50);
    EXPECT_EQ(logo->Height(), 50);
}

} // namespace
