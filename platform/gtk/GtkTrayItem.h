#pragma once
// The notification-area item. Where the session bus has a StatusNotifierWatcher (KDE Plasma,
// GNOME with its AppIndicator extension, most panels of today, on X11 and Wayland), the item is a
// StatusNotifierItem; otherwise, on X11, a GtkStatusIcon in the XEmbed tray. A watcher that comes
// or goes later switches between the two, so Embedded() always tells whether the user can reach
// the item.
//
// The XEmbed icon reports its button presses with the platform's codes: right button 101,
// double-click 102, a plain left press 100. A double click arrives as press, press,
// double-press, and "activate" fires on every single press, so only the double-press event
// counts as a double-click.
#include <gtk/gtk.h>

#include <memory>

#include "platform/TrayItem.h"
#include "platform/gtk/StatusNotifierItem.h"

namespace VelmoraBundle::gtk {

inline constexpr int TrayLeftButton = 100;

class GtkTrayItem final : public platform::TrayItem {
public:
    // bus: the session bus (may be null: then only the XEmbed icon, on X11).
    explicit GtkTrayItem(GDBusConnection* bus);
    ~GtkTrayItem() override;
    GtkTrayItem(const GtkTrayItem&) = delete;
    GtkTrayItem& operator=(const GtkTrayItem&) = delete;

    void SetEvents(platform::TrayItemEvents* events) override { this->events = events; }
    void SetIcon(std::shared_ptr<const platform::Picture> picture) override;
    void SetTooltip(const std::string& text) override;
    void SetMenu(const std::vector<std::string>& items) override;
    bool Embedded() const override;

    // The StatusNotifierItem, when there is a session bus.
    const StatusNotifierItem* Notifier() const { return notifier.get(); }
    // The XEmbed icon, when the display is an X11 one.
    GtkStatusIcon* XEmbedIcon() const { return icon; }

    // The code of a button press, or 0 for presses that are not reported.
    static int PressCode(GdkEventType type, guint button);

private:
    static gboolean onButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer self);
    void pressed(int code);
    void menuChosen(const std::string& item);
    // One icon at a time: the XEmbed one only while no StatusNotifierItem host shows the item.
    void showOneIcon();

    std::unique_ptr<StatusNotifierItem> notifier;
    GtkStatusIcon* icon = nullptr;
    std::shared_ptr<const platform::Picture> picture;
    platform::TrayItemEvents* events = nullptr;
};

} // namespace VelmoraBundle::gtk
