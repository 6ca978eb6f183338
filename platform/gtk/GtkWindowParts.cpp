#include "platform/gtk/GtkWindowParts.h"

#include "platform/gtk/GtkToplevel.h"

namespace VelmoraBundle::gtk {

GtkWindow* NativeWindowOf(platform::Window& window) {
    auto* toplevel = dynamic_cast<GtkToplevel*>(&window);
    return toplevel ? toplevel->Handle() : nullptr;
}

ChildLayout* LayoutOf(platform::Window& window) {
    auto* toplevel = dynamic_cast<GtkToplevel*>(&window);
    return toplevel ? &toplevel->Layout() : nullptr;
}

} // namespace VelmoraBundle::gtk
