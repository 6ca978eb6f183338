#include "platform/gtk/Monitors.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace VelmoraBundle::gtk {

bool WindowsPlaceable(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
    return display && GDK_IS_X11_DISPLAY(display);
#else
    (void)display;
    return false;
#endif
}

std::vector<platform::DesktopArea> MonitorWorkAreas(GdkDisplay* display) {
    std::vector<platform::DesktopArea> areas;
    if (!display) {
        return areas;
    }
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    for (int index = 0; index < count; ++index) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, index);
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        const platform::DesktopArea desktopArea{area.x, area.y, area.width, area.height};
        if (monitor == primary) {
            areas.insert(areas.begin(), desktopArea);
        } else {
            areas.push_back(desktopArea);
        }
    }
    return areas;
}

} // namespace VelmoraBundle::gtk
