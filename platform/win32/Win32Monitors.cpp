#include "Win32Monitors.h"

namespace VelmoraBundle::win32 {

namespace {

BOOL CALLBACK onMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto& found = *reinterpret_cast<std::vector<MonitorArea>*>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (::GetMonitorInfoW(monitor, &info)) {
        const MonitorArea area{info.rcMonitor, info.rcWork};
        if (info.dwFlags & MONITORINFOF_PRIMARY) {
            found.insert(found.begin(), area);
        } else {
            found.push_back(area);
        }
    }
    return TRUE;
}

} // namespace

std::vector<MonitorArea> Monitors() {
    std::vector<MonitorArea> found;
    ::EnumDisplayMonitors(nullptr, nullptr, onMonitor, reinterpret_cast<LPARAM>(&found));
    return found;
}

} // namespace VelmoraBundle::win32
