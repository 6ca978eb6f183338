#include "platform/gtk/GtkWindowParts.h"

#include "platform/gtk/GtkPlainWindow.h"
#include "platform/gtk/TopWindow.h"

namespace VelmoraBundle::gtk {

GtkWindow* NativeWindowOf(platform::Window& window) {
    if (auto* plain = dynamic_cast<GtkPlainWindow*>(&window)) {
        return plain->NativeWindow();
    }
    if (auto* top = dynamic_cast<TopWindow*>(&window)) {
        return top->Handle();
    }
    return nullptr;
}

ChildLayout* LayoutOf(platform::Window& window) {
    if (auto* plain = dynamic_cast<GtkPlainWindow*>(&window)) {
        return &plain->Layout();
    }
    if (auto* top = dynamic_cast<TopWindow*>(&window)) {
        return &top->Layout();
    }
    return nullptr;
}

} // namespace VelmoraBundle::gtk
