/*
 * Gives the four controls one shared base that ties them to their window and keeps their geometry.
 * PartOf registers itself with the window when made and leaves it when destroyed; in between, the
 * window calls partPaint, partPlace and partParentResized on it. Changes to bounds or visibility
 * go through partPlace, for a part with a window of its own, and through invalidate, for a part
 * that is painted.
 */
#pragma once
// The controls of platform/Controls.h in a Win32Window: canvases, labels and rectangles that the
// window paints, and the progress bar, a common control of its own.
#include "WindowsApi.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "Win32Window.h"
#include "platform/Controls.h"

namespace VelmoraBundle::win32 {

// Bounds, locks and visibility, in the window's device-independent pixels.
template <class Interface> class PartOf : public Interface, public WindowPart {
public:
    // The window is held by reference and used again in the destructor, so it must outlive the
    // part. Registration happens while the derived class is still unbuilt.
    explicit PartOf(Win32Window& window) : window(window) { window.partAdd(this); }
    ~PartOf() override { window.partRemove(this); }
    PartOf(const PartOf&) = delete;
    PartOf& operator=(const PartOf&) = delete;

    void SetBounds(int left, int top, int width, int height) override {
        // Invalidated twice: the old area must be repainted where the part was, and the new one
        // where it now is.
        invalidate();
        this->left = left;
        this->top = top;
        this->width = width;
        this->height = height;
        partPlace();
        invalidate();
    }
    int Left() const override { return left; }
    int Top() const override { return top; }
    int Width() const override { return width; }
    int Height() const override { return height; }
    // Moves nothing by itself; the locks count from the next change of the parent's size.
    void SetLocks(bool lockLeft, bool lockTop, bool lockRight, bool lockBottom) override {
        locks = {lockLeft, lockTop, lockRight, lockBottom};
    }
    void SetVisible(bool visible) override {
        this->visible = visible;
        partPlace();
        invalidate();
    }
    bool Visible() const override { return visible; }

    // The arguments are changes in size, negative when the parent shrinks. If it grows by 50, a
    // part locked left and right gets 50 wider, one locked only right moves 50 to the right, and
    // one locked only left stays as it is.
    void partParentResized(int grownWidth, int grownHeight) override {
        // An edge locked on both sides stretches; locked on the far side only, the part moves.
        if (locks.Right) {
            (locks.Left ? width : left) += grownWidth;
        }
        if (locks.Bottom) {
            (locks.Top ? height : top) += grownHeight;
        }
        // A part 30 wide that would lose 50 ends at 0, since a negative width would reach the
        // painting and placing code.
        width = std::max(width, 0);
        height = std::max(height, 0);
        partPlace();
    }

protected:
    // Covers the bounds as they are at the call, so a move needs one call before and one after.
    void invalidate() { window.partInvalidate(left, top, width, height); }

    Win32Window& window;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
    struct {
        bool Left = true;
        bool Top = true;
        bool Right = false;
        bool Bottom = false;
    } locks;
};

class Win32Canvas final : public PartOf<platform::Canvas> {
public:
    using PartOf::PartOf;
    void SetBackdrop(std::shared_ptr<const platform::Picture> picture) override;
    void SetPaintHandler(std::function<void(platform::Painter&)> handler) override;
    void Invalidate() override { invalidate(); }
    void partPaint(Gdiplus::Graphics& graphics) override;

private:
    // Shared ownership keeps the picture alive for repaints after the caller has let go of it.
    std::shared_ptr<const platform::Picture> backdrop;
    std::function<void(platform::Painter&)> paintHandler;
};

class Win32Label final : public PartOf<platform::Label> {
public:
    using PartOf::PartOf;
    void SetText(const std::string& text) override;
    std::string Text() const override { return text; }
    void SetStyle(const platform::LabelStyle& style) override;
    void partPaint(Gdiplus::Graphics& graphics) override;

private:
    std::string text;
    platform::LabelStyle style;
};

class Win32Rectangle final : public PartOf<platform::FilledRectangle> {
public:
    using PartOf::PartOf;
    void SetFillColor(const platform::Color& color) override;
    void SetBorderThickness(int thickness) override;
    void partPaint(Gdiplus::Graphics& graphics) override;

private:
    platform::Color fill{0xFF, 0xFF, 0xFF};
    int border = 1;
};

class Win32ProgressBar final : public PartOf<platform::ProgressBar> {
public:
    explicit Win32ProgressBar(Win32Window& window);
    ~Win32ProgressBar() override;
    void SetMaximum(double maximum) override;
    void SetValue(double value) override;
    double Value() const override { return value; }
    void partPlace() override;

    // The progress control's own window.
    HWND Handle() const { return bar; }

private:
    void positionShow();

    // Belongs to the parent window as well, which may destroy it before this object goes.
    HWND bar = nullptr;
    double maximum = 100;
    double value = 0;
};

} // namespace VelmoraBundle::win32
