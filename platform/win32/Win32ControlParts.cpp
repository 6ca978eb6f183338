/*
 * Paints canvases, labels and rectangles with GDI+ and drives the progress bar as a child window.
 * Setters store their value and invalidate the part's bounds; the drawing happens later in
 * partPaint, in device-independent pixels on graphics that are already scaled. The progress bar
 * paints nothing here: its setters send messages to the control, and partPlace converts its bounds
 * to the monitor's pixels itself.
 */
#include "Win32ControlParts.h"

#include <commctrl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "WideText.h"
#include "Win32Error.h"
#include "Win32Picture.h"

namespace VelmoraBundle::win32 {

namespace {

// The progress control's positions, fine enough for fractions of a per cent.
constexpr double progressSteps = 100;

// Null for a picture of another backend, which DrawPicture then leaves out without an error.
const Win32Picture* picture(const platform::Picture& any) {
    return dynamic_cast<const Win32Picture*>(&any);
}

// Lives only for one partPaint call, since it borrows the graphics by reference; a paint handler
// must not keep it.
class GraphicsPainter final : public platform::Painter {
public:
    GraphicsPainter(Gdiplus::Graphics& graphics, int width, int height)
        : graphics(graphics), width(width), height(height) {}
    int Width() const override { return width; }
    int Height() const override { return height; }
    void DrawPicture(const platform::Picture& any, const platform::DrawRect& source,
                     const platform::DrawRect& destination) override {
        if (const Win32Picture* shown = picture(any)) {
            graphics.DrawImage(&shown->Bitmap(),
                               Gdiplus::RectF(static_cast<Gdiplus::REAL>(destination.Left),
                                              static_cast<Gdiplus::REAL>(destination.Top),
                                              static_cast<Gdiplus::REAL>(destination.Width),
                                              static_cast<Gdiplus::REAL>(destination.Height)),
                               static_cast<Gdiplus::REAL>(source.Left),
                               static_cast<Gdiplus::REAL>(source.Top),
                               static_cast<Gdiplus::REAL>(source.Width),
                               static_cast<Gdiplus::REAL>(source.Height), Gdiplus::UnitPixel);
        }
    }

private:
    Gdiplus::Graphics& graphics;
    int width;
    int height;
};

// The system's message font (the one dialogs use) at this size, in pixels of 96 to the inch: the
// graphics are scaled to the monitor already. GDI picks a face that is there for the one named.
std::unique_ptr<Gdiplus::Font> systemFont(double points, bool bold) {
    // The size goes through points to be free of the system's scale: a message font of height -18
    // at 144 DPI gives 18 * 72 / 144 = 9 points, and 9 * 96 / 72 = 12 makes the height -12. If the
    // metrics cannot be read, the face stays unnamed and the size falls back to 9 points.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW face{};
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        face = metrics.lfMessageFont;
        if (points <= 0 && face.lfHeight != 0) {
            points = std::abs(face.lfHeight) * 72.0 / ::GetDpiForSystem();
        }
    }
    // A negative height asks GDI for the character height rather than the cell height, which also
    // includes the internal leading. Ten points give 13.33, rounded to -13.
    face.lfHeight = -static_cast<LONG>(std::lround((points > 0 ? points : 9) * 96 / 72));
    face.lfWidth = 0;
    face.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    face.lfQuality = CLEARTYPE_QUALITY;
    HDC screen = ::GetDC(nullptr);
    auto font = std::make_unique<Gdiplus::Font>(screen, &face);
    ::ReleaseDC(nullptr, screen);
    return font;
}

} // namespace

void Win32Canvas::SetBackdrop(std::shared_ptr<const platform::Picture> picture) {
    backdrop = std::move(picture);
    invalidate();
}

void Win32Canvas::SetPaintHandler(std::function<void(platform::Painter&)> handler) {
    paintHandler = std::move(handler);
    invalidate();
}

void Win32Canvas::partPaint(Gdiplus::Graphics& graphics) {
    if (!visible || width <= 0 || height <= 0) {
        return;
    }
    // The graphics are shared with whatever is painted next, so the transform and clip set here
    // are undone at the end. Translation comes before the clip because the clip rectangle is given
    // in the canvas's own coordinates, starting at 0, 0.
    const Gdiplus::GraphicsState saved = graphics.Save();
    graphics.TranslateTransform(static_cast<Gdiplus::REAL>(left), static_cast<Gdiplus::REAL>(top));
    graphics.SetClip(
        Gdiplus::RectF(0, 0, static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height)));
    GraphicsPainter painter(graphics, width, height);
    // The whole backdrop is stretched to the canvas without keeping its proportions: 200 by 100 on
    // a square canvas comes out squeezed. It goes first, so the handler draws over it.
    if (backdrop) {
        painter.DrawPicture(
            *backdrop,
            {0, 0, static_cast<double>(backdrop->Width()), static_cast<double>(backdrop->Height())},
            {0, 0, static_cast<double>(width), static_cast<double>(height)});
    }
    if (paintHandler) {
        paintHandler(painter);
    }
    graphics.Restore(saved);
}

void Win32Label::SetText(const std::string& text) {
    this->text = text;
    invalidate();
}

void Win32Label::SetStyle(const platform::LabelStyle& style) {
    this->style = style;
    invalidate();
}

void Win32Label::partPaint(Gdiplus::Graphics& graphics) {
    if (!visible || text.empty()) {
        return;
    }
    const auto font = systemFont(style.Points, style.Bold);
    // GDI+ reports a font it cannot make through the status, not by an exception; the label then
    // stays blank.
    if (font->GetLastStatus() != Gdiplus::Ok) {
        return;
    }
    // One line, never cut: a face wider than the design one overflows both sides alike.
    Gdiplus::StringFormat format(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
    format.SetTrimming(Gdiplus::StringTrimmingNone);
    format.SetAlignment(style.Centred ? Gdiplus::StringAlignmentCenter : Gdiplus::StringAlignmentNear);
    const Gdiplus::SolidBrush brush(
        Gdiplus::Color(255, style.TextColor.Red, style.TextColor.Green, style.TextColor.Blue));
    const std::wstring wide = Widen(text);
    graphics.DrawString(wide.c_str(), static_cast<INT>(wide.size()), font.get(),
                        Gdiplus::RectF(static_cast<Gdiplus::REAL>(left), static_cast<Gdiplus::REAL>(top),
                                       static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height)),
                        &format, &brush);
}

void Win32Rectangle::SetFillColor(const platform::Color& color) {
    fill = color;
    invalidate();
}

void Win32Rectangle::SetBorderThickness(int thickness) {
    // Negative thickness counts as 0, which partPaint takes as no border.
    border = std::max(thickness, 0);
    invalidate();
}

void Win32Rectangle::partPaint(Gdiplus::Graphics& graphics) {
    if (!visible || width <= 0 || height <= 0) {
        return;
    }
    const Gdiplus::SolidBrush brush(Gdiplus::Color(255, fill.Red, fill.Green, fill.Blue));
    graphics.FillRectangle(
        &brush, Gdiplus::RectF(static_cast<Gdiplus::REAL>(left), static_cast<Gdiplus::REAL>(top),
                               static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height)));
    if (border > 0) {
        Gdiplus::Pen pen(Gdiplus::Color(255, 0, 0, 0), static_cast<Gdiplus::REAL>(border));
        // Inset keeps the whole line inside the bounds. A centred pen would put half of a 4 pixel
        // border outside them, where invalidate() does not ask for a repaint.
        pen.SetAlignment(Gdiplus::PenAlignmentInset);
        graphics.DrawRectangle(
            &pen, Gdiplus::RectF(static_cast<Gdiplus::REAL>(left), static_cast<Gdiplus::REAL>(top),
                                 static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height)));
    }
}

// Needs an open window, whose handle becomes the parent. The bar starts with an empty rectangle
// and gets its place from partPlace. If it cannot be made, the exception unwinds PartOf, whose
// destructor takes the part out of the window again.
Win32ProgressBar::Win32ProgressBar(Win32Window& window) : PartOf(window) {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
        return ::InitCommonControlsEx(&classes) != FALSE;
    }();
    (void)registered;
    bar = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window.Handle(),
                            nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!bar) {
        throw std::runtime_error("The progress bar cannot be made: " + ErrorText(::GetLastError()));
    }
    // Gives the new control the default range and position: a maximum of 100 becomes 0 to 10000
    // steps.
    SetMaximum(maximum);
}

Win32ProgressBar::~Win32ProgressBar() {
    // Windows destroys child windows along with their parent, so the handle may already be dead
    // when the window was closed first.
    if (::IsWindow(bar)) {
        ::DestroyWindow(bar);
    }
}

void Win32ProgressBar::SetMaximum(double maximum) {
    // A negative maximum would make std::clamp in positionShow run with its bounds reversed, which
    // is undefined; 0 is the least allowed.
    this->maximum = std::max(maximum, 0.0);
    ::SendMessageW(bar, PBM_SETRANGE32, 0, static_cast<LPARAM>(std::lround(this->maximum * progressSteps)));
    positionShow();
}

void Win32ProgressBar::SetValue(double value) {
    // Kept as given and limited only for display. With a maximum of 100, a value of 150 shows a
    // full bar, and raising the maximum to 200 later shows it at three quarters.
    this->value = value;
    positionShow();
}

void Win32ProgressBar::positionShow() {
    const double shown = std::clamp(value, 0.0, maximum);
    ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(std::lround(shown * progressSteps)), 0);
}

void Win32ProgressBar::partPlace() {
    if (!::IsWindow(bar)) {
        return;
    }
    // A child window is placed in physical pixels: at a scale of 1.5, left 10 and width 101 become
    // 15 and 152, the latter rounded from 151.5.
    const double scale = window.Scale();
    ::SetWindowPos(bar, nullptr, static_cast<int>(std::lround(left * scale)),
                   static_cast<int>(std::lround(top * scale)), static_cast<int>(std::lround(width * scale)),
                   static_cast<int>(std::lround(height * scale)),
                   SWP_NOZORDER | SWP_NOACTIVATE | (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

} // namespace VelmoraBundle::win32
