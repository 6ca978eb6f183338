#include "platform/gtk/GtkWindowParts.h"

#include "platform/gtk/GtkPlainWindow.h"

namespace VelmoraBundle::gtk {

GtkWindow* NativeWindowOf(platform::Window& window) {
    if (auto* plain = dynamic_cast<GtkPlainWindow*>(&window)) {
        return plain->NativeWindow();
    }
    return nullptr;
}

ChildLayout* LayoutOf(platform::Window& window) {
    if (auto* plain = dynamic_cast<GtkPlainWindow*>(&window)) {
        return &plain->Layout();
    }
    return nullptr;
}

} // namespace VelmoraBundle::gtk
