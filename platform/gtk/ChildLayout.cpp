/*
 * Positions widgets in a GtkLayout and remembers, for each, the bounds last set, the content size
 * they were set against, the locks and the bounds in effect. A resize recalculates from the set
 * bounds, not from the previous result, so successive resizes do not build on one another.
 */
#include "platform/gtk/ChildLayout.h"

#include <algorithm>

namespace VelmoraBundle::gtk {

ChildLayout::ChildLayout(GtkLayout* container, int width, int height)
    : container(container), width(width), height(height) {}

void ChildLayout::Put(GtkWidget* child, const Bounds& bounds) {
    auto& placement = children[child];
    // A fresh placement has default locks, so SetLocks has to come after Put.
    placement = Placement{bounds, width, height, {}, bounds};
    gtk_layout_put(container, child, bounds.Left, bounds.Top);
    // GTK takes -1 as "natural size", so negative sizes are requested as 0.
    gtk_widget_set_size_request(child, std::max(0, bounds.Width), std::max(0, bounds.Height));
}

void ChildLayout::Remove(GtkWidget* child) {
    if (children.erase(child) > 0) {
        gtk_container_remove(GTK_CONTAINER(container), child);
    }
}

void ChildLayout::SetBounds(GtkWidget* child, const Bounds& bounds) {
    const auto found = children.find(child);
    if (found == children.end()) {
        return;
    }
    found->second.placed = bounds;
    found->second.baseWidth = width;
    found->second.baseHeight = height;
    apply(child, found->second);
}

void ChildLayout::SetLocks(GtkWidget* child, const EdgeLocks& locks) {
    const auto found = children.find(child);
    if (found == children.end()) {
        return;
    }
    // Distances count from where the child is now.
    found->second.placed = found->second.current;
    // The base size must change along with the bounds: a right edge at 700 in a width of 900 is
    // 200 away, but an old base of 800 would make it 100.
    found->second.baseWidth = width;
    found->second.baseHeight = height;
    found->second.locks = locks;
}

Bounds ChildLayout::BoundsOf(GtkWidget* child) const {
    const auto found = children.find(child);
    return found == children.end() ? Bounds{} : found->second.current;
}

void ChildLayout::Resize(int newWidth, int newHeight) {
    if (newWidth == width && newHeight == height) {
        return;
    }
    width = newWidth;
    height = newHeight;
    for (auto& [child, placement] : children) {
        apply(child, placement);
    }
}

void ChildLayout::apply(GtkWidget* child, Placement& placement) {
    const Bounds bounds = LockedBounds(placement.placed, placement.locks, placement.baseWidth,
                                       placement.baseHeight, width, height);
    placement.current = bounds;
    gtk_layout_move(container, child, bounds.Left, bounds.Top);
    gtk_widget_set_size_request(child, std::max(0, bounds.Width), std::max(0, bounds.Height));
}

} // namespace VelmoraBundle::gtk
