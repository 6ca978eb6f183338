#pragma once
// The application windows' platform on Win32: plain windows, controls in the windows of this
// backend, pictures through GDI+, pop-up menus, the notification-area item and the scanner of
// barcodes in pictures.
#include "platform/Controls.h"

namespace VelmoraBundle::win32 {

class Win32Controls final : public platform::Controls {
public:
    Win32Controls();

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
};

} // namespace VelmoraBundle::win32
