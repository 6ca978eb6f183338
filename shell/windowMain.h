#pragma once
// The demo's main window: fills in the project settings, shows the splash window while the host
// loads, puts an icon in the notification area, draws a header with the logo above the page,
// answers the host view's events with native dialogs and offers the page a barcode scanner.
#include <memory>
#include <string>

#include "platform/Controls.h"
#include "shell/trayItemMain.h"
#include "shell/windowSplash.h"
#include "view/View.h"

namespace VelmoraBundle {

class windowMain : public View, protected platform::BarcodeScannerEvents {
public:
    static constexpr int DesignWidth = 900;
    static constexpr int DesignHeight = 875;
    // The height a window manager's title bar takes above the window, outside its size.
    static constexpr int TitleBarAllowance = 40;
    static constexpr const char* DesignTitle = "VelmoraBundle";

    windowMain(platform::Platform& platform, platform::Controls& controls);
    ~windowMain() override;

    // The user chose Exit from the tray menu: only then does a close really close the window.
    // Not the host view's own flag of the same name.
    bool isClosing = false;
    std::unique_ptr<windowSplash> splashScreen;
    std::shared_ptr<trayItemMain> trayItem;

protected:
    void Opening() override;
    void LoadStatusChanged() override;
    void PositionViewer(platform::HtmlViewer& viewer) override;
    void Ready() override;
    void Resized() override;
    void Resizing() override;
    void HashtagChanged(const std::string& fragment) override;
    void LinkPressed(const std::string& url) override;
    void MessageReceived(const std::string& name, const Json& parameters) override;
    bool HeartbeatFailedImplemented() const override { return true; }
    bool HeartbeatFailed(std::int64_t seconds) override;
    bool CancelClosing(bool appQuitting) override;

    void onScanCompleted(const std::string& text) override;
    void onScanCancelled() override;
    void onScanFailed() override;

    platform::Controls& controls;
    std::unique_ptr<platform::BarcodeScanner> scanner;
    std::unique_ptr<platform::FilledRectangle> rectHeader;
    std::unique_ptr<platform::Canvas> canvasLogo;

private:
    void centreLogo();
};

} // namespace VelmoraBundle
