#pragma once
// The notification-area item as a GtkStatusIcon (the XEmbed tray). Its button presses are
// reported with the platform's codes: right button 101, double-click 102, a plain left press
// 100. A double click arrives as press, press, double-press, and "activate" fires on every
// single press, so only the double-press event counts as a double-click.
#include <gtk/gtk.h>

#include "platform/TrayItem.h"

namespace VelmoraBundle::gtk {

inline constexpr int TrayLeftButton = 100;

class GtkTrayItem final : public platform::TrayItem {
public:
    GtkTrayItem();
    ~GtkTrayItem() override;
    GtkTrayItem(const GtkTrayItem&) = delete;
    GtkTrayItem& operator=(const GtkTrayItem&) = delete;

    void SetEvents(platform::TrayItemEvents* events) override { this->events = events; }
    void SetIcon(std::shared_ptr<const platform::Picture> picture) override;
    void SetTooltip(const std::string& text) override;
    bool Embedded() const override;

    // The code of a button press, or 0 for presses that are not reported.
    static int PressCode(GdkEventType type, guint button);

private:
    static gboolean onButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer self);

    GtkStatusIcon* icon = nullptr;
    std::shared_ptr<const platform::Picture> picture;
    platform::TrayItemEvents* events = nullptr;
};

} // namespace VelmoraBundle::gtk
