#pragma once
// Where a remembered window position is used: only where the user can reach the window.
#include <vector>

#include "platform/Window.h"

namespace VelmoraBundle {

struct WindowPosition {
    int Left = 0;
    int Top = 0;
    bool operator==(const WindowPosition&) const = default;
};

// The position for a window of this size remembered at (left, top): unchanged while a grip of it
// (64 by 32 pixels, or the whole window when smaller) lies in a monitor's work area; otherwise
// (the monitor it was on unplugged since, say) centred in the first work area, the primary
// monitor's, and never above or left of it. Without work areas the position stays as it is.
WindowPosition PlaceOnMonitors(WindowPosition remembered, int width, int height,
                               const std::vector<platform::DesktopArea>& workAreas);

} // namespace VelmoraBundle
