#pragma once
// A top-level GTK window as the host view needs it, with its title bar and buttons. It tells the
// view of its moves and resizes: Moved, Resizing while the size changes, Resized once it settled.
#include <gtk/gtk.h>

#include "platform/gtk/GtkToplevel.h"

namespace VelmoraBundle::gtk {

class TopWindow final : public GtkToplevel {
public:
    // The design size until the view restores a saved one.
    static constexpr int DesignWidth = 1024;
    static constexpr int DesignHeight = 768;

    TopWindow();
    ~TopWindow() override;

    int Left() const override { return left; }
    int Top() const override { return top; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    void SetPosition(int left, int top) override;
    void SetSize(int width, int height) override;

private:
    static gboolean onConfigureEvent(GtkWidget*, GdkEventConfigure* event, gpointer self);
    static void onContentAllocated(GtkWidget*, GdkRectangle* allocation, gpointer self);
    static gboolean onResizeSettled(gpointer self);

    void scheduleResized();

    // What the window was last told or last reported; GTK answers position and size queries of
    // a hidden or not yet configured window with guesses.
    int left = 0;
    int top = 0;
    int width = DesignWidth;
    int height = DesignHeight;
    bool placed = false;    // the window system has told its size at least once
    guint resizeSettle = 0; // the timeout that raises Resized once resizing stops
};

} // namespace VelmoraBundle::gtk
