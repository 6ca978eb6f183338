#pragma once
// A GTK top-level window whose content area places controls in window coordinates. The
// controls of platform/Controls.h go into any window that offers this.
#include <gtk/gtk.h>

#include "platform/gtk/ChildLayout.h"

namespace VelmoraBundle::gtk {

class LayoutHost {
public:
    virtual ~LayoutHost() = default;
    virtual ChildLayout& Layout() = 0;
    virtual GtkWindow* NativeWindow() = 0;
};

} // namespace VelmoraBundle::gtk
