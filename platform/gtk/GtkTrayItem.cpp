#include "platform/gtk/GtkTrayItem.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "platform/Guard.h"
#include "platform/gtk/GtkPicture.h"

// GtkStatusIcon is deprecated in GTK 3 but remains the tray that X11 notification areas
// (XEmbed) show and that delivers its button presses.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace VelmoraBundle::gtk {

namespace {
bool x11Display() {
#ifdef GDK_WINDOWING_X11
    return GDK_IS_X11_DISPLAY(gdk_display_get_default());
#else
    return false;
#endif
}
} // namespace

GtkTrayItem::GtkTrayItem(GDBusConnection* bus) {
    if (bus) {
        StatusNotifierItem::Handlers handlers;
        handlers.Pressed = [this](int code) { pressed(code); };
        handlers.MenuChosen = [this](const std::string& item) { menuChosen(item); };
        handlers.ShownChanged = [this] { showOneIcon(); };
        try {
            notifier = std::make_unique<StatusNotifierItem>(bus, std::move(handlers));
        } catch (const std::exception&) {
            // The bus holds another item of this process already: this one is an XEmbed icon.
        }
    }
    // XEmbed exists only on X11; elsewhere the icon could never be embedded.
    if (x11Display()) {
        icon = gtk_status_icon_new();
        g_signal_connect(icon, "button-press-event", G_CALLBACK(&GtkTrayItem::onButtonPress), this);
    }
    showOneIcon();
}

GtkTrayItem::~GtkTrayItem() {
    notifier.reset();
    if (icon) {
        g_signal_handlers_disconnect_by_data(icon, this);
        gtk_status_icon_set_visible(icon, FALSE);
        g_object_unref(icon);
    }
}

void GtkTrayItem::SetIcon(std::shared_ptr<const platform::Picture> newPicture) {
    picture = std::move(newPicture);
    const auto* pixels = dynamic_cast<const GtkPicture*>(picture.get());
    if (icon && pixels) {
        gtk_status_icon_set_from_pixbuf(icon, pixels->Pixbuf());
    }
    if (notifier) {
        notifier->SetIcon(pixels ? pixels->Pixbuf() : nullptr);
        // An installed program has its icon in the theme, where hosts look first; the pixels
        // serve everywhere else.
        const gchar* name = gtk_window_get_default_icon_name();
        const bool themed = name && gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name);
        notifier->SetIconName(themed ? name : "");
    }
}

void GtkTrayItem::SetTooltip(const std::string& text) {
    if (icon) {
        gtk_status_icon_set_tooltip_text(icon, text.c_str());
    }
    if (notifier) {
        notifier->SetTooltip(text);
    }
}

void GtkTrayItem::SetMenu(const std::vector<std::string>& items) {
    if (notifier) {
        notifier->SetMenu(items);
    }
}

bool GtkTrayItem::Embedded() const {
    if (notifier && notifier->Shown()) {
        return true;
    }
    return icon && gtk_status_icon_get_visible(icon) && gtk_status_icon_is_embedded(icon);
}

void GtkTrayItem::showOneIcon() {
    if (icon) {
        gtk_status_icon_set_visible(icon, !(notifier && notifier->Shown()));
    }
}

int GtkTrayItem::PressCode(GdkEventType type, guint button) {
    if (type == GDK_2BUTTON_PRESS && button == GDK_BUTTON_PRIMARY) {
        return platform::TrayDoubleClick;
    }
    if (type == GDK_BUTTON_PRESS && button == GDK_BUTTON_SECONDARY) {
        return platform::TrayRightButton;
    }
    if (type == GDK_BUTTON_PRESS && button == GDK_BUTTON_PRIMARY) {
        return TrayLeftButton;
    }
    return 0;
}

void GtkTrayItem::pressed(int code) {
    if (events) {
        platform::RunGuarded([&] { events->onTrayItemPressed(code); });
    }
}

void GtkTrayItem::menuChosen(const std::string& item) {
    if (events) {
        platform::RunGuarded([&] { events->onTrayItemMenuChosen(item); });
    }
}

gboolean GtkTrayItem::onButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    const int code = PressCode(event->type, event->button);
    if (code != 0) {
        static_cast<GtkTrayItem*>(data)->pressed(code);
    }
    // Handled here: the icon's own "activate" and "popup-menu" stay unused.
    return TRUE;
}

} // namespace VelmoraBundle::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
