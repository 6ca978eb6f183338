#pragma once
// Places controls in a window's content area in window coordinates and keeps each control's
// distance to the edges it is locked to when the content area changes size.
#include <gtk/gtk.h>

#include <map>

#include "common/LockedBounds.h"

namespace VelmoraBundle::gtk {

class ChildLayout {
public:
    // container: the GtkLayout of the window's content area; width and height: its size now.
    ChildLayout(GtkLayout* container, int width, int height);

    void Put(GtkWidget* child, const Bounds& bounds);
    void Remove(GtkWidget* child);
    // Places the child anew; its distances to the edges are measured from here.
    void SetBounds(GtkWidget* child, const Bounds& bounds);
    void SetLocks(GtkWidget* child, const EdgeLocks& locks);
    Bounds BoundsOf(GtkWidget* child) const;

    // The content area has this size now: locked children follow.
    void Resize(int width, int height);
    int Width() const { return width; }
    int Height() const { return height; }

private:
    struct Placement {
        Bounds placed;     // as last set
        int baseWidth = 0; // the content area's size when it was set
        int baseHeight = 0;
        EdgeLocks locks;
        Bounds current;
    };
    void apply(GtkWidget* child, Placement& placement);

    GtkLayout* container;
    int width;
    int height;
    std::map<GtkWidget*, Placement> children;
};

} // namespace VelmoraBundle::gtk
