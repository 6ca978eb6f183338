// The page's zoom: a step at a time, kept in the settings database for the next start under a
// name of the host's own, in whole percent (no decimal point, which some locales write as a comma).
#include <cmath>
#include <string>
#include <variant>

#include "storage/HostSettings.h"
#include "view/View.h"
#include "view/ZoomLevels.h"

namespace VelmoraBundle {

void View::onViewerZoom(platform::HtmlViewer& viewer, int direction) {
    const double level = NextZoomLevel(zoomLevel, direction);
    if (level == zoomLevel) {
        return;
    }
    zoomLevel = level;
    viewer.SetZoom(level);
    SettingWrite(ZoomSetting, std::to_string(std::lround(level * 100)));
}

void View::zoomRestore(platform::HtmlViewer& viewer) {
    const SettingValue stored = SettingRead(ZoomSetting, std::string("100"));
    double level = 1.0;
    if (const auto* text = std::get_if<std::string>(&stored)) {
        try {
            level = KnownZoomLevel(static_cast<double>(std::stoll(*text)) / 100);
        } catch (const std::exception&) {
            level = 1.0; // written by something else: 100 %
        }
    }
    zoomLevel = level;
    if (level != 1.0) {
        viewer.SetZoom(level);
    }
}

} // namespace VelmoraBundle
