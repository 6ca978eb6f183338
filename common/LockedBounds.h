#pragma once
// Where a control goes when the content area it is placed in changes size: the rule that every
// toolkit's layout of child controls follows.

namespace VelmoraBundle {

struct Bounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const Bounds&) const = default;
};

struct EdgeLocks {
    bool Left = false;
    bool Top = false;
    bool Right = false;
    bool Bottom = false;
};

// Where a control placed at `placed` in a content area of base size goes when the area becomes
// the new size: a control locked to both opposite edges stretches, one locked to the right or
// bottom edge only moves with it, any other stays. Sizes never go below 0.
Bounds LockedBounds(const Bounds& placed, const EdgeLocks& locks, int baseWidth, int baseHeight, int newWidth,
                    int newHeight);

} // namespace VelmoraBundle
