#include "shell/Geometry.h"

#include <algorithm>

namespace VelmoraBundle {

platform::DrawRect CoverRect(double surfaceWidth, double surfaceHeight, double pictureWidth,
                             double pictureHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0) {
        return {};
    }
    const double scale = std::max(surfaceWidth / pictureWidth, surfaceHeight / pictureHeight);
    const double drawnWidth = pictureWidth * scale;
    const double drawnHeight = pictureHeight * scale;
    return {(surfaceWidth - drawnWidth) / 2, (surfaceHeight - drawnHeight) / 2, drawnWidth, drawnHeight};
}

int CentredOffset(double outer, double inner) {
    // A conversion to int truncates toward zero, as the layout asks.
    return static_cast<int>((outer - inner) / 2);
}

} // namespace VelmoraBundle
