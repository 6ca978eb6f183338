#pragma once
// A borderless top-level window (no title bar, no buttons); the splash window is one.
#include <gtk/gtk.h>

#include "platform/gtk/GtkToplevel.h"

namespace VelmoraBundle::gtk {

class GtkPlainWindow final : public GtkToplevel {
public:
    GtkPlainWindow();
    ~GtkPlainWindow() override;

    int Left() const override;
    int Top() const override;
    int Width() const override { return width; }
    int Height() const override { return height; }
    void SetPosition(int left, int top) override;
    void SetSize(int width, int height) override;

private:
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure* event, gpointer self);

    int width = 0;
    int height = 0;
};

} // namespace VelmoraBundle::gtk
