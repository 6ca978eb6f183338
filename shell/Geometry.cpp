/*
 * Computes where pictures and windows go by pure arithmetic, with no state and no system calls.
 */
#include "shell/Geometry.h"

#include <algorithm>

namespace VelmoraBundle {

platform::DrawRect CoverRect(double surfaceWidth, double surfaceHeight, double pictureWidth,
                             double pictureHeight) {
    // Avoids a division by zero; the caller gets a default rectangle.
    if (pictureWidth <= 0 || pictureHeight <= 0) {
        return {};
    }
    // An 800 x 600 surface and a 400 x 400 picture give ratios 2 and 1.5; with 2 the picture is
    // drawn 800 x 800 from top -100.
    const double scale = std::max(surfaceWidth / pictureWidth, surfaceHeight / pictureHeight);
    const double drawnWidth = pictureWidth * scale;
    const double drawnHeight = pictureHeight * scale;
    return {(surfaceWidth - drawnWidth) / 2, (surfaceHeight - drawnHeight) / 2, drawnWidth, drawnHeight};
}

platform::ScreenArea PlaceInWorkArea(int width, int height, const platform::ScreenArea& area,
                                     int frameHeight) {
    if (area.Width <= 0 || area.Height <= 0) {
        return {0, 0, width, height}; // no screen known: the size stays, the place is the system's
    }
    const int fittedWidth = std::max(1, std::min(width, area.Width));
    // The minimum of 1 holds even when the title bar fills the area. For 800 x 600 in 1920 x 1040
    // with a frame of 30, the place is 560, 235.
    const int fittedHeight = std::max(1, std::min(height, area.Height - frameHeight));
    return {area.Left + CentredOffset(area.Width, fittedWidth),
            area.Top + frameHeight + CentredOffset(area.Height - frameHeight, fittedHeight), fittedWidth,
            fittedHeight};
}

int CentredOffset(double outer, double inner) {
    // A conversion to int truncates toward zero, as the layout asks.
    return static_cast<int>((outer - inner) / 2);
}

} // namespace VelmoraBundle
