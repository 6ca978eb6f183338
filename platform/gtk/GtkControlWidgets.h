#pragma once
// The simple controls as GTK widgets in a window's child layout (which must outlive them): canvas (a drawing
// area with a backdrop picture and a paint handler, drawn with cairo), label, progress bar and filled
// rectangle.
#include <memory>

#include "platform/Controls.h"
#include "platform/gtk/ChildLayout.h"

namespace VelmoraBundle::gtk {

std::unique_ptr<platform::Canvas> CreateCanvas(ChildLayout& layout);
std::unique_ptr<platform::Label> CreateLabel(ChildLayout& layout);
std::unique_ptr<platform::ProgressBar> CreateProgressBar(ChildLayout& layout);
std::unique_ptr<platform::FilledRectangle> CreateRectangle(ChildLayout& layout);

// Draws with cairo on a surface of the given size.
class CairoPainter final : public platform::Painter {
public:
    CairoPainter(cairo_t* cairo, int width, int height) : cairo(cairo), width(width), height(height) {}
    int Width() const override { return width; }
    int Height() const override { return height; }
    void DrawPicture(const platform::Picture& picture, const platform::DrawRect& source,
                     const platform::DrawRect& destination) override;

private:
    cairo_t* cairo;
    int width;
    int height;
};

} // namespace VelmoraBundle::gtk
