#pragma once
// What the application's own windows need of the platform beyond the host view: windows of
// other kinds, simple controls placed in window coordinates, pictures, pop-up menus, the
// notification-area item and the barcode scanner.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/BarcodeScanner.h"
#include "platform/TrayItem.h"
#include "platform/Window.h"

namespace VelmoraBundle::platform {

struct Color {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    bool operator==(const Color&) const = default;
};

// A picture loaded by the platform; shared by every control that shows it.
class Picture {
public:
    virtual ~Picture() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};

// A rectangle in drawing coordinates (fractions allowed).
struct DrawRect {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    bool operator==(const DrawRect&) const = default;
};

// The drawing surface handed to a canvas's paint handler.
class Painter {
public:
    virtual ~Painter() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Draws the source rectangle of the picture scaled into the destination rectangle.
    virtual void DrawPicture(const Picture& picture, const DrawRect& source, const DrawRect& destination) = 0;
};

// A control in its window's content area, placed in window coordinates.
class Control {
public:
    virtual ~Control() = default;
    virtual void SetBounds(int left, int top, int width, int height) = 0;
    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Locked edges keep their distance to the window's edges when the window is resized.
    virtual void SetLocks(bool left, bool top, bool right, bool bottom) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual bool Visible() const = 0;
};

// A transparent drawing area: its backdrop picture is drawn scaled to its size, then its paint
// handler (when set) draws on top.
class Canvas : public Control {
public:
    virtual void SetBackdrop(std::shared_ptr<const Picture> picture) = 0;
    virtual void SetPaintHandler(std::function<void(Painter&)> handler) = 0;
    // Asks for a repaint.
    virtual void Invalidate() = 0;
};

struct LabelStyle {
    bool Bold = false;
    double Points = 0; // 0: the system font's size
    Color TextColor;
    bool Centred = false;
};

// One line of text, transparent, not selectable.
class Label : public Control {
public:
    virtual void SetText(const std::string& text) = 0;
    virtual std::string Text() const = 0;
    virtual void SetStyle(const LabelStyle& style) = 0;
};

// A determinate progress bar from 0 to its maximum.
class ProgressBar : public Control {
public:
    virtual void SetMaximum(double maximum) = 0;
    virtual void SetValue(double value) = 0;
    virtual double Value() const = 0;
};

// A filled rectangle with square corners.
class FilledRectangle : public Control {
public:
    virtual void SetFillColor(const Color& color) = 0;
    virtual void SetBorderThickness(int thickness) = 0;
};

struct WindowDesign {
    int MinimumWidth = 64;
    int MinimumHeight = 64;
    int MaximumWidth = 32000;
    int MaximumHeight = 32000;
    bool Resizable = true;
    // The window's own background; absent: the theme's.
    std::optional<Color> Background;
};

struct ScreenArea {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

class Controls {
public:
    virtual ~Controls() = default;

    // A plain box: no title bar and no buttons. Created hidden.
    virtual std::unique_ptr<Window> CreatePlainWindow() = 0;
    // Size limits, resizing and background of a window made by this platform.
    virtual void ApplyDesign(Window& window, const WindowDesign& design) = 0;
    // The geometry of screen `index` (0: the main screen).
    virtual ScreenArea Screen(int index) = 0;
    // The part of screen `index` that windows may take: without the desktop's panels.
    virtual ScreenArea WorkArea(int index) { return Screen(index); }

    // Controls in the window's content area, stacked in creation order; they go when the
    // returned object goes.
    virtual std::unique_ptr<Canvas> CreateCanvas(Window& window) = 0;
    virtual std::unique_ptr<Label> CreateLabel(Window& window) = 0;
    virtual std::unique_ptr<ProgressBar> CreateProgressBar(Window& window) = 0;
    virtual std::unique_ptr<FilledRectangle> CreateRectangle(Window& window) = 0;

    // Loads a picture file; raises a runtime error with the file's name when it cannot be read.
    virtual std::shared_ptr<const Picture> LoadPicture(const std::filesystem::path& file) = 0;

    // Pops up a menu of these item texts at the mouse position and waits: the chosen item's
    // text, or nothing when the menu was dismissed.
    virtual std::optional<std::string> PopUpMenu(const std::vector<std::string>& items) = 0;

    virtual std::unique_ptr<TrayItem> CreateTrayItem() = 0;
    // A scanner whose windows belong to the parent window (may be null).
    virtual std::unique_ptr<BarcodeScanner> CreateBarcodeScanner(Window* parent) = 0;
};

} // namespace VelmoraBundle::platform
