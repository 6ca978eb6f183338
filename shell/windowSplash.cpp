#include "shell/windowSplash.h"

#include "shell/Geometry.h"
#include "shell/ResourcePictures.h"

namespace VelmoraBundle {

windowSplash::windowSplash(platform::Controls& controls, const std::filesystem::path& resources)
    : controls(controls), pictureBackground(ResourcePicture(controls, resources, "v4_bg.png")),
      pictureLogo(ResourcePicture(controls, resources, "logo_light_full400.png")),
      window(controls.CreatePlainWindow()) {
    window->SetSize(DesignWidth, DesignHeight);
    platform::WindowDesign design;
    design.Background = platform::Color{0x00, 0x73, 0xFF};
    controls.ApplyDesign(*window, design);

    canvasBackdrop = controls.CreateCanvas(*window);
    canvasBackdrop->SetBounds(0, 0, DesignWidth, DesignHeight);
    canvasBackdrop->SetLocks(true, true, true, true);
    canvasBackdrop->SetPaintHandler([this](platform::Painter& painter) { onBackdropPaint(painter); });

    labelStatus = controls.CreateLabel(*window);
    labelStatus->SetBounds(65, 155, 414, 49);
    labelStatus->SetLocks(true, true, false, false);
    labelStatus->SetStyle({.Bold = true, .Points = 24, .TextColor = {0, 0, 0}, .Centred = true});
    labelStatus->SetText("Loading...");

    canvasLogo = controls.CreateCanvas(*window);
    canvasLogo->SetBounds(65, 76, 414, 87);
    canvasLogo->SetLocks(true, true, false, false);
    canvasLogo->SetBackdrop(pictureLogo);

    progress = controls.CreateProgressBar(*window);
    progress->SetBounds(65, 201, 414, 20);
    progress->SetLocks(true, true, false, false);
    progress->SetMaximum(100);
    progress->SetValue(0);
    progress->SetVisible(false);
}

windowSplash::~windowSplash() {
    Close();
}

void windowSplash::Show() {
    if (!window) {
        return;
    }
    onOpening();
    window->Show(nullptr);
}

void windowSplash::Close() {
    if (!window) {
        return;
    }
    // The controls leave the window before it goes.
    progress.reset();
    canvasLogo.reset();
    labelStatus.reset();
    canvasBackdrop.reset();
    window->Close();
    window.reset();
}

std::string windowSplash::Status() const {
    return labelStatus ? labelStatus->Text() : std::string();
}

void windowSplash::Status(const std::string& text) {
    if (labelStatus) {
        labelStatus->SetText(text);
    }
}

double windowSplash::StatusValue() const {
    return progress ? progress->Value() : 0;
}

void windowSplash::StatusValue(double value) {
    if (!progress) {
        return;
    }
    progress->SetValue(value);
    if (value >= 0 && !progress->Visible()) {
        progress->SetVisible(true);
    } else if (value < 0 && progress->Visible()) {
        progress->SetVisible(false);
    }
}

void windowSplash::onOpening() {
    const platform::ScreenArea screen = controls.Screen(0);
    window->SetPosition(screen.Left + CentredOffset(screen.Width, window->Width()),
                        screen.Top + CentredOffset(screen.Height, window->Height()));
}

void windowSplash::onBackdropPaint(platform::Painter& painter) {
    const double width = pictureBackground->Width();
    const double height = pictureBackground->Height();
    painter.DrawPicture(*pictureBackground, {0, 0, width, height},
                        CoverRect(painter.Width(), painter.Height(), width, height));
}

} // namespace VelmoraBundle
