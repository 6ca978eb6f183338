#pragma once
// The borderless window that stands in for the main window while the host loads: a full-bleed
// background picture, the logo, one line of status text and a progress bar that shows only
// while a progress value is known.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Controls.h"

namespace VelmoraBundle {

class windowSplash {
public:
    static constexpr int DesignWidth = 544;
    static constexpr int DesignHeight = 272;

    // Builds the window and its controls, hidden. Raises when a picture cannot be loaded.
    windowSplash(platform::Controls& controls, const std::filesystem::path& resources);
    ~windowSplash();
    windowSplash(const windowSplash&) = delete;
    windowSplash& operator=(const windowSplash&) = delete;

    // Opens the window centred on the main screen.
    void Show();
    // Closes the window for good; later writes of Status and StatusValue go nowhere.
    void Close();
    bool IsOpen() const { return window != nullptr; }

    std::string Status() const;
    void Status(const std::string& text);
    double StatusValue() const;
    // Sets the progress value; the bar shows for values of 0 and more and hides for negative ones.
    void StatusValue(double value);

    platform::Window* Window() { return window.get(); }

private:
    void onOpening();
    void onBackdropPaint(platform::Painter& painter);

    platform::Controls& controls;
    std::shared_ptr<const platform::Picture> pictureBackground;
    std::shared_ptr<const platform::Picture> pictureLogo;
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<platform::Canvas> canvasBackdrop;
    std::unique_ptr<platform::Label> labelStatus;
    std::unique_ptr<platform::Canvas> canvasLogo;
    std::unique_ptr<platform::ProgressBar> progress;
};

} // namespace VelmoraBundle
