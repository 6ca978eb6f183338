#pragma once
// The connected monitors' areas in desktop pixels, the primary monitor's first.
#include "WindowsApi.h"

#include <vector>

namespace VelmoraBundle::win32 {

struct MonitorArea {
    RECT Whole;
    RECT Work; // without the taskbar and other docked bars
};

std::vector<MonitorArea> Monitors();

} // namespace VelmoraBundle::win32
