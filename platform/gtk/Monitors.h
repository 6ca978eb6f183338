#pragma once
// What the display tells of its monitors, and whether it lets programs place their windows.
#include <gtk/gtk.h>

#include <vector>

#include "platform/Window.h"

namespace VelmoraBundle::gtk {

// X11 lets a program place its windows and tells where they are; Wayland does neither.
bool WindowsPlaceable(GdkDisplay* display);
// The work areas of the connected monitors, the primary monitor's first (the first monitor's
// when the display names no primary one).
std::vector<platform::DesktopArea> MonitorWorkAreas(GdkDisplay* display);

} // namespace VelmoraBundle::gtk
