#pragma once
// The placement arithmetic of the demo's windows, kept apart so that it is tested on its own.
#include "platform/Controls.h"

namespace VelmoraBundle {

// Where a picture of pictureWidth x pictureHeight is drawn so that it covers the whole surface,
// keeping its proportions: scaled by the larger of the two ratios, centred, the overflow cut
// off equally on both sides.
platform::DrawRect CoverRect(double surfaceWidth, double surfaceHeight, double pictureWidth,
                             double pictureHeight);

// Where a window of the given size goes so that it lies inside the work area, centred, with the
// title bar the window manager puts above it (frameHeight, not part of the size); shrunk to fit
// where the area is smaller.
platform::ScreenArea PlaceInWorkArea(int width, int height, const platform::ScreenArea& area,
                                     int frameHeight);

// The offset that centres a length inside another, truncated toward zero (negative when the
// inner one is longer).
int CentredOffset(double outer, double inner);

} // namespace VelmoraBundle
