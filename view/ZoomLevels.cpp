/*
 * Moves a zoom level along a fixed table, or matches it to an entry there; both searches allow a
 * small tolerance.
 */
#include "view/ZoomLevels.h"

#include <array>
#include <cmath>

namespace VelmoraBundle {

namespace {
// Must stay ascending: NextZoomLevel takes the first match from either end.
constexpr std::array steps = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
constexpr double near = 0.001;
} // namespace

double NextZoomLevel(double level, int direction) {
    // NaN fails every comparison below and would otherwise land on an end step.
    if (direction == 0 || !std::isfinite(level)) {
        return 1.0;
    }
    if (direction > 0) {
        for (const double step : steps) {
            if (step > level + near) {
                return step;
            }
        }
        return steps.back();
    }
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (*step < level - near) {
            return *step;
        }
    }
    return steps.front();
}

double KnownZoomLevel(double level) {
    for (const double step : steps) {
        if (std::abs(step - level) < near) {
            return step;
        }
    }
    return 1.0;
}

} // namespace VelmoraBundle
