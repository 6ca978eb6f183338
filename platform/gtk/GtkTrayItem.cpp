#include "platform/gtk/GtkTrayItem.h"

#include "platform/Guard.h"
#include "platform/gtk/GtkPicture.h"

// GtkStatusIcon is deprecated in GTK 3 but remains the tray that X11 notification areas
// (XEmbed) show and that delivers its button presses.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace VelmoraBundle::gtk {

GtkTrayItem::GtkTrayItem() : icon(gtk_status_icon_new()) {
    g_signal_connect(icon, "button-press-event", G_CALLBACK(&GtkTrayItem::onButtonPress), this);
    gtk_status_icon_set_visible(icon, TRUE);
}

GtkTrayItem::~GtkTrayItem() {
    g_signal_handlers_disconnect_by_data(icon, this);
    gtk_status_icon_set_visible(icon, FALSE);
    g_object_unref(icon);
}

void GtkTrayItem::SetIcon(std::shared_ptr<const platform::Picture> newPicture) {
    picture = std::move(newPicture);
    if (const auto* pixels = dynamic_cast<const GtkPicture*>(picture.get())) {
        gtk_status_icon_set_from_pixbuf(icon, pixels->Pixbuf());
    }
}

void GtkTrayItem::SetTooltip(const std::string& text) {
    gtk_status_icon_set_tooltip_text(icon, text.c_str());
}

bool GtkTrayItem::Embedded() const {
    return gtk_status_icon_is_embedded(icon);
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

gboolean GtkTrayItem::onButtonPress(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkTrayItem*>(data);
    const int code = PressCode(event->type, event->button);
    if (code != 0 && self->events) {
        platform::RunGuarded([&] { self->events->onTrayItemPressed(code); });
    }
    // Handled here: the icon's own "activate" and "popup-menu" stay unused.
    return TRUE;
}

} // namespace VelmoraBundle::gtk

G_GNUC_END_IGNORE_DEPRECATIONS
