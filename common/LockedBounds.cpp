/*
 * Applies one rule for edge locks to each axis in turn, using the change in the area's size.
 */
#include "common/LockedBounds.h"

#include <algorithm>

namespace VelmoraBundle {

namespace {
// With both edges locked, an extent of 15 and a delta of -20 give 0, not -5.
void follow(bool lockedStart, bool lockedEnd, int delta, int& start, int& extent) {
    if (!lockedEnd) {
        return;
    }
    if (lockedStart) {
        extent = std::max(0, extent + delta);
    } else {
        start += delta;
    }
}
} // namespace

Bounds LockedBounds(const Bounds& placed, const EdgeLocks& locks, int baseWidth, int baseHeight, int newWidth,
                    int newHeight) {
    Bounds bounds = placed;
    follow(locks.Left, locks.Right, newWidth - baseWidth, bounds.Left, bounds.Width);
    follow(locks.Top, locks.Bottom, newHeight - baseHeight, bounds.Top, bounds.Height);
    return bounds;
}

} // namespace VelmoraBundle
