#pragma once
// The main window's icon in the notification area: a double-click brings the window back, the
// right button offers "Exit", which really ends the program.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Controls.h"

namespace VelmoraBundle {

class windowMain;

class trayItemMain : protected platform::TrayItemEvents {
public:
    // parent: the window the item shows and closes (may be null). Raises when the icon picture
    // cannot be loaded.
    trayItemMain(platform::Controls& controls, windowMain* parent, const std::filesystem::path& resources);
    ~trayItemMain() override;
    trayItemMain(const trayItemMain&) = delete;
    trayItemMain& operator=(const trayItemMain&) = delete;

    // A press of the kind the platform reports (platform::TrayPressCodes).
    void Pressed(int code);
    // An item of the context menu was chosen, in the menu that Pressed pops up or in the one
    // the notification area shows itself.
    void MenuChosen(const std::string& item);
    // Whether a notification area shows the icon, so that the user can reach it.
    bool Embedded() const { return item->Embedded(); }

    windowMain* parent;

protected:
    void onTrayItemPressed(int code) override { Pressed(code); }
    void onTrayItemMenuChosen(const std::string& item) override { MenuChosen(item); }

private:
    platform::Controls& controls;
    std::unique_ptr<platform::TrayItem> item;
};

} // namespace VelmoraBundle
