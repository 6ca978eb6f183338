#pragma once
// An icon in the notification area.
#include <memory>
#include <string>
#include <vector>

namespace VelmoraBundle::platform {

class Picture;

// The kinds of press the platform reports; any other code is some other press.
enum TrayPressCodes : int {
    TrayRightButton = 101,
    TrayDoubleClick = 102,
};

class TrayItemEvents {
public:
    virtual ~TrayItemEvents() = default;
    // A press on the icon, with the platform's code for its kind.
    virtual void onTrayItemPressed(int code) = 0;
    // An item of the menu set with SetMenu, chosen where the notification area shows that menu
    // itself (a StatusNotifierItem host), with its text.
    virtual void onTrayItemMenuChosen(const std::string& /*item*/) {}
};

class TrayItem {
public:
    virtual ~TrayItem() = default;
    virtual void SetEvents(TrayItemEvents* events) = 0;
    virtual void SetIcon(std::shared_ptr<const Picture> picture) = 0;
    virtual void SetTooltip(const std::string& text) = 0;
    // The texts of the item's menu, for notification areas that show it themselves.
    virtual void SetMenu(const std::vector<std::string>& items) = 0;
    // Whether a notification area shows the icon now. Without one the user cannot reach it.
    virtual bool Embedded() const = 0;
};

} // namespace VelmoraBundle::platform
