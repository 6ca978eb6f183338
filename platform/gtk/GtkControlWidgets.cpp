/*
 * Implements the canvas, label, progress bar and filled rectangle as GTK widgets placed in a
 * ChildLayout. WidgetControl holds the widget and passes bounds and locks to the layout, which
 * must outlive the controls because they keep a reference to it and leave it when destroyed. The
 * setters store the new state and then update the widget or queue a redraw; the canvas and the
 * rectangle do their painting in GTK's draw signal. Callers obtain the controls as platform
 * interfaces from the Create functions at the end.
 */
#include "platform/gtk/GtkControlWidgets.h"

#include <algorithm>
#include <cmath>

#include "platform/Guard.h"
#include "platform/gtk/GtkPicture.h"

namespace VelmoraBundle::gtk {

// Draws the source part of the picture stretched to the destination. With source {10, 20, 50, 50}
// and destination {100, 100, 100, 100} the scale is 2, and picture pixel (10, 20) lands on (100,
// 100), pixel (60, 70) on (200, 200).
void CairoPainter::DrawPicture(const platform::Picture& picture, const platform::DrawRect& source,
                               const platform::DrawRect& destination) {
    const auto* pixels = dynamic_cast<const GtkPicture*>(&picture);
    // A picture that is not a GtkPicture is not drawn, and an empty source is turned away before
    // it becomes a divisor below.
    if (!pixels || source.Width <= 0 || source.Height <= 0) {
        return;
    }
    // Saved and restored so that the clip and the scale do not affect what is painted next with
    // the same context.
    cairo_save(cairo);
    cairo_rectangle(cairo, destination.Left, destination.Top, destination.Width, destination.Height);
    // cairo_paint fills the whole clip, so without it the parts of the picture outside the source
    // would show around the destination.
    cairo_clip(cairo);
    // The order matters: moving first keeps the destination's corner in unscaled units, and the
    // source offset given afterwards is in picture pixels.
    cairo_translate(cairo, destination.Left, destination.Top);
    cairo_scale(cairo, destination.Width / source.Width, destination.Height / source.Height);
    gdk_cairo_set_source_pixbuf(cairo, pixels->Pixbuf(), -source.Left, -source.Top);
    cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_GOOD);
    cairo_paint(cairo);
    cairo_restore(cairo);
}

namespace {

// The placement and visibility every control shares. The widget is held by a reference of its
// own and leaves the layout with the control.
template <typename Interface> class WidgetControl : public Interface {
public:
    // Sinking the floating reference makes it one that this control owns, so the widget stays
    // valid for the destructor even if its container has let go of it.
    WidgetControl(ChildLayout& layout, GtkWidget* created)
        : layout(layout), widget(GTK_WIDGET(g_object_ref_sink(created))) {
        layout.Put(widget.get(), {});
        gtk_widget_show(widget.get());
    }
    // Runs after a derived class has disconnected its signals and before the member releases the
    // widget, so the layout still gets a valid pointer.
    ~WidgetControl() override { layout.Remove(widget.get()); }
    WidgetControl(const WidgetControl&) = delete;
    WidgetControl& operator=(const WidgetControl&) = delete;

    void SetBounds(int left, int top, int width, int height) override {
        layout.SetBounds(widget.get(), {left, top, width, height});
    }
    int Left() const override { return layout.BoundsOf(widget.get()).Left; }
    int Top() const override { return layout.BoundsOf(widget.get()).Top; }
    int Width() const override { return layout.BoundsOf(widget.get()).Width; }
    int Height() const override { return layout.BoundsOf(widget.get()).Height; }
    void SetLocks(bool left, bool top, bool right, bool bottom) override {
        layout.SetLocks(widget.get(), {left, top, right, bottom});
    }
    void SetVisible(bool visible) override { gtk_widget_set_visible(widget.get(), visible); }
    bool Visible() const override { return gtk_widget_get_visible(widget.get()); }

protected:
    ChildLayout& layout;
    GObjectPtr<GtkWidget> widget;
};

class GtkCanvas final : public WidgetControl<platform::Canvas> {
public:
    explicit GtkCanvas(ChildLayout& layout) : WidgetControl(layout, gtk_drawing_area_new()) {
        g_signal_connect(widget.get(), "draw", G_CALLBACK(&GtkCanvas::onDraw), this);
    }
    // The handler carries this as its data; a widget kept alive by another reference must not draw
    // with a control that is gone.
    ~GtkCanvas() override { g_signal_handlers_disconnect_by_data(widget.get(), this); }
    void SetBackdrop(std::shared_ptr<const platform::Picture> picture) override {
        backdrop = std::move(picture);
        Invalidate();
    }
    void SetPaintHandler(std::function<void(platform::Painter&)> handler) override {
        paintHandler = std::move(handler);
        Invalidate();
    }
    void Invalidate() override { gtk_widget_queue_draw(widget.get()); }

private:
    static gboolean onDraw(GtkWidget* widget, cairo_t* cairo, gpointer data) {
        auto* self = static_cast<GtkCanvas*>(data);
        const int width = gtk_widget_get_allocated_width(widget);
        const int height = gtk_widget_get_allocated_height(widget);
        // The painter wraps the context of this one draw call, so a paint handler must not keep
        // it.
        CairoPainter painter(cairo, width, height);
        // A backdrop is drawn at its own size in the top-left corner, like a picture on a desk.
        if (self->backdrop) {
            painter.DrawPicture(*self->backdrop,
                                {0, 0, double(self->backdrop->Width()), double(self->backdrop->Height())},
                                {0, 0, double(self->backdrop->Width()), double(self->backdrop->Height())});
        }
        // Runs after the backdrop, so what the handler paints lies on top of it.
        if (self->paintHandler) {
            platform::RunGuarded([&] { self->paintHandler(painter); });
        }
        return FALSE;
    }

    std::shared_ptr<const platform::Picture> backdrop;
    std::function<void(platform::Painter&)> paintHandler;
};

// A single line of text that shrinks to fit. The fitting size depends on width, text and style, so
// the setter of each ends in applyStyle.
class GtkTextLabel final : public WidgetControl<platform::Label> {
public:
    explicit GtkTextLabel(ChildLayout& layout) : WidgetControl(layout, gtk_label_new("")) {
        gtk_label_set_single_line_mode(GTK_LABEL(widget.get()), TRUE);
        gtk_label_set_selectable(GTK_LABEL(widget.get()), FALSE);
    }
    void SetBounds(int left, int top, int width, int height) override {
        WidgetControl::SetBounds(left, top, width, height);
        applyStyle();
    }
    void SetText(const std::string& text) override {
        gtk_label_set_text(GTK_LABEL(widget.get()), text.c_str());
        applyStyle();
    }
    std::string Text() const override { return gtk_label_get_text(GTK_LABEL(widget.get())); }
    void SetStyle(const platform::LabelStyle& newStyle) override {
        style = newStyle;
        // Justification lines up the lines of a text with each other; xalign places the text
        // within the label's width, which is what centres a single line.
        gtk_label_set_justify(GTK_LABEL(widget.get()), style.Centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
        gtk_label_set_xalign(GTK_LABEL(widget.get()), style.Centred ? 0.5f : 0.0f);
        applyStyle();
    }

private:
    // The caller owns the returned list and must unref it; the list takes over the attributes
    // inserted into it. A size of zero or less adds no size attribute, so the widget's own font
    // size applies.
    PangoAttrList* attributes(double points) const {
        PangoAttrList* list = pango_attr_list_new();
        if (style.Bold) {
            pango_attr_list_insert(list, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        }
        if (points > 0) {
            pango_attr_list_insert(list, pango_attr_size_new(static_cast<int>(points * PANGO_SCALE)));
        }
        // Pango wants 16-bit channels: 255 * 257 is 65535, so full intensity stays full.
        pango_attr_list_insert(list, pango_attr_foreground_new(style.TextColor.Red * 257,
                                                               style.TextColor.Green * 257,
                                                               style.TextColor.Blue * 257));
        return list;
    }

    // The system font is wider on some desktops than the text was laid out for: a text that
    // does not fit the label's width is drawn smaller instead of being cut off.
    void applyStyle() {
        // Starts from the style's size each time, not from the last fitted one, so the text grows
        // back when it gets shorter or the label wider.
        double points = style.Points;
        const int available = layout.BoundsOf(widget.get()).Width;
        // Without a size, or before the label has been given a width, there is nothing to fit
        // against.
        if (points > 0 && available > 0) {
            GObjectPtr<PangoLayout> measure(gtk_widget_create_pango_layout(widget.get(), Text().c_str()));
            // Measured with the same attributes that will be shown, as bold text is wider.
            PangoAttrList* list = attributes(points);
            pango_layout_set_attributes(measure.get(), list);
            pango_attr_list_unref(list);
            int width = 0;
            int height = 0;
            pango_layout_get_pixel_size(measure.get(), &width, &height);
            if (width > available) {
                // Scales by the overshoot and rounds down to half points: 11 points measuring 130
                // pixels in a width of 100 give 8.46, hence 8. The result stops at 6 points, so a
                // very long text can still be too wide.
                points = std::max(minimumPoints, std::floor(points * available / width * 2) / 2);
            }
        }
        PangoAttrList* list = attributes(points);
        gtk_label_set_attributes(GTK_LABEL(widget.get()), list);
        pango_attr_list_unref(list);
    }

    static constexpr double minimumPoints = 6;
    platform::LabelStyle style;
};

class GtkProgress final : public WidgetControl<platform::ProgressBar> {
public:
    explicit GtkProgress(ChildLayout& layout) : WidgetControl(layout, gtk_progress_bar_new()) {
        // The bar fills the height it is placed with, not the theme's thin line.
        GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
        gtk_css_provider_load_from_data(provider.get(), "trough, progress { min-height: 18px; }", -1,
                                        nullptr);
        // The style context keeps its own reference to the provider, so the local handle may
        // release it.
        gtk_style_context_add_provider(gtk_widget_get_style_context(widget.get()),
                                       GTK_STYLE_PROVIDER(provider.get()),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    void SetMaximum(double newMaximum) override {
        maximum = newMaximum;
        update();
    }
    void SetValue(double newValue) override {
        value = newValue;
        update();
    }
    // Gives back the value as it was set, even where the bar shows it clamped.
    double Value() const override { return value; }

private:
    void update() {
        // Keeps the fraction in GTK's range of 0 to 1: 150 of 100 fills the bar, a negative value
        // empties it, and a maximum of zero or less shows an empty bar instead of dividing by it.
        const double fraction = maximum > 0 ? std::clamp(value / maximum, 0.0, 1.0) : 0.0;
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget.get()), fraction);
    }
    double maximum = 100;
    double value = 0;
};

class GtkFilledRectangle final : public WidgetControl<platform::FilledRectangle> {
public:
    explicit GtkFilledRectangle(ChildLayout& layout) : WidgetControl(layout, gtk_drawing_area_new()) {
        g_signal_connect(widget.get(), "draw", G_CALLBACK(&GtkFilledRectangle::onDraw), this);
    }
    ~GtkFilledRectangle() override { g_signal_handlers_disconnect_by_data(widget.get(), this); }
    void SetFillColor(const platform::Color& color) override {
        fill = color;
        gtk_widget_queue_draw(widget.get());
    }
    void SetBorderThickness(int thickness) override {
        border = thickness;
        gtk_widget_queue_draw(widget.get());
    }

private:
    static gboolean onDraw(GtkWidget* widget, cairo_t* cairo, gpointer data) {
        auto* self = static_cast<GtkFilledRectangle*>(data);
        const int width = gtk_widget_get_allocated_width(widget);
        const int height = gtk_widget_get_allocated_height(widget);
        cairo_set_source_rgb(cairo, self->fill.Red / 255.0, self->fill.Green / 255.0,
                             self->fill.Blue / 255.0);
        cairo_rectangle(cairo, 0, 0, width, height);
        cairo_fill(cairo);
        if (self->border > 0) {
            cairo_set_source_rgb(cairo, 0, 0, 0);
            cairo_set_line_width(cairo, self->border);
            // Cairo centres a line on its path, so the path is inset by half the thickness to keep
            // the border inside the widget. For 100x40 and a border of 2 it starts at (1, 1) and
            // measures 98x38, which covers exactly the outer two pixels.
            cairo_rectangle(cairo, self->border / 2.0, self->border / 2.0, width - self->border,
                            height - self->border);
            cairo_stroke(cairo);
        }
        return FALSE;
    }
    platform::Color fill{255, 255, 255};
    int border = 1;
};

} // namespace

std::unique_ptr<platform::Canvas> CreateCanvas(ChildLayout& layout) {
    return std::make_unique<GtkCanvas>(layout);
}
std::unique_ptr<platform::Label> CreateLabel(ChildLayout& layout) {
    return std::make_unique<GtkTextLabel>(layout);
}
std::unique_ptr<platform::ProgressBar> CreateProgressBar(ChildLayout& layout) {
    return std::make_unique<GtkProgress>(layout);
}
std::unique_ptr<platform::FilledRectangle> CreateRectangle(ChildLayout& layout) {
    return std::make_unique<GtkFilledRectangle>(layout);
}

} // namespace VelmoraBundle::gtk
