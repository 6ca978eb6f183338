// What the windows of the GTK backend tell the view of the display under X11: placeable, and the
// work area of its one monitor.
#include <gtest/gtest.h>

#include "platform/gtk/GtkPlainWindow.h"
#include "platform/gtk/TopWindow.h"
#include "support/GtkLoop.h"

using namespace VelmoraBundle;

namespace {

TEST(GtkMonitors, WindowsOnX11ArePlaceableAndKnowTheMonitorsWorkArea) {
    VELMORA_REQUIRE_DISPLAY();
    GdkMonitor* monitor = gdk_display_get_monitor(gdk_display_get_default(), 0);
    ASSERT_TRUE(monitor);
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);

    gtk::TopWindow top;
    gtk::GtkPlainWindow plain;
    for (platform::Window* window :
         {static_cast<platform::Window*>(&top), static_cast<platform::Window*>(&plain)}) {
        EXPECT_TRUE(window->Placeable());
        const auto areas = window->MonitorWorkAreas();
        ASSERT_EQ(areas.size(), static_cast<size_t>(gdk_display_get_n_monitors(gdk_display_get_default())));
        EXPECT_EQ(areas.front().Left, area.x);
        EXPECT_EQ(areas.front().Top, area.y);
        EXPECT_EQ(areas.front().Width, area.width);
        EXPECT_EQ(areas.front().Height, area.height);
    }
    // The main window starts centred in it, until a remembered position replaces that.
    EXPECT_EQ(top.Left(), area.x + (area.width - gtk::TopWindow::DesignWidth) / 2);
    EXPECT_EQ(top.Top(), area.y + (area.height - gtk::TopWindow::DesignHeight) / 2);
}

} // namespace
