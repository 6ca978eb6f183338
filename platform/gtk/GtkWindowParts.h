#pragma once
// The GTK parts behind a window of this backend, for what the window interface does not offer:
// the native window (parents of dialogs and scanner windows) and the content area's layout.
#include <gtk/gtk.h>

#include "platform/Window.h"
#include "platform/gtk/ChildLayout.h"

namespace VelmoraBundle::gtk {

// Null when the window is not one of this backend's.
GtkWindow* NativeWindowOf(platform::Window& window);
ChildLayout* LayoutOf(platform::Window& window);

} // namespace VelmoraBundle::gtk
