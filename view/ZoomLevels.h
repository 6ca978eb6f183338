#pragma once
// The page's zoom steps, as browsers take them: from 30 % to 300 %.

namespace VelmoraBundle {

// The next step from level: direction > 0 one step in, < 0 one step out, 0 back to 1. A level
// between two steps moves to the next step in that direction; the ends stay where they are.
double NextZoomLevel(double level, int direction);

// A stored level as a step: an unknown or unreadable one is 1.
double KnownZoomLevel(double level);

} // namespace VelmoraBundle
