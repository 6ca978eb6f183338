/*
 * Tests a remembered position against each work area in turn and keeps it at the first that shows
 * enough of the window; failing all, centres it in the first.
 */
#include "view/WindowPlacement.h"

#include <algorithm>

namespace VelmoraBundle {

namespace {
constexpr int gripWidth = 64;
constexpr int gripHeight = 32;

bool reachable(WindowPosition at, int width, int height, const platform::DesktopArea& area) {
    // In 64 bits: a remembered edge can be anything that fits an int.
    const long long overlapWidth =
        std::min(static_cast<long long>(at.Left) + width, static_cast<long long>(area.Left) + area.Width) -
        std::max(at.Left, area.Left);
    const long long overlapHeight =
        std::min(static_cast<long long>(at.Top) + height, static_cast<long long>(area.Top) + area.Height) -
        std::max(at.Top, area.Top);
    // Where the two lie apart the overlap is negative and fails. A window 40 wide needs all 40
    // pixels inside.
    return overlapWidth >= std::min(gripWidth, width) && overlapHeight >= std::min(gripHeight, height);
}
} // namespace

WindowPosition PlaceOnMonitors(WindowPosition remembered, int width, int height,
                               const std::vector<platform::DesktopArea>& workAreas) {
    if (workAreas.empty()) {
        return remembered;
    }
    for (const auto& area : workAreas) {
        if (reachable(remembered, width, height, area)) {
            return remembered;
        }
    }
    const auto& primary = workAreas.front();
    // A width of 800 in 1920 gives an offset of 560; a window larger than the area gets 0.
    return {primary.Left + std::max(0, (primary.Width - width) / 2),
            primary.Top + std::max(0, (primary.Height - height) / 2)};
}

} // namespace VelmoraBundle
