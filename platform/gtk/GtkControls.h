#pragma once
// The application windows' platform on GTK 3: plain windows, controls in the windows of this
// backend, pictures through GdkPixbuf, pop-up menus, the tray item and the camera scanner.
#include <string>

#include "platform/Controls.h"

namespace VelmoraBundle::gtk {

class GtkControls final : public platform::Controls {
public:
    // scannerSource: the GStreamer source the scanner reads pictures from (a camera by default;
    // tests give a still picture).
    explicit GtkControls(std::string scannerSource = "v4l2src");

    std::unique_ptr<platform::Window> CreatePlainWindow() override;
    void ApplyDesign(platform::Window& window, const platform::WindowDesign& design) override;
    platform::ScreenArea Screen(int index) override;
    platform::ScreenArea WorkArea(int index) override;
    std::unique_ptr<platform::Canvas> CreateCanvas(platform::Window& window) override;
    std::unique_ptr<platform::Label> CreateLabel(platform::Window& window) override;
    std::unique_ptr<platform::ProgressBar> CreateProgressBar(platform::Window& window) override;
    std::unique_ptr<platform::FilledRectangle> CreateRectangle(platform::Window& window) override;
    std::shared_ptr<const platform::Picture> LoadPicture(const std::filesystem::path& file) override;
    std::optional<std::string> PopUpMenu(const std::vector<std::string>& items) override;
    std::unique_ptr<platform::TrayItem> CreateTrayItem() override;
    std::unique_ptr<platform::BarcodeScanner> CreateBarcodeScanner(platform::Window* parent) override;

private:
    std::string scannerSource;
};

} // namespace VelmoraBundle::gtk
