#pragma once
// Scriptable doubles of the application windows' platform: controls that record their state,
// pictures of a given size, a tray item and a barcode scanner that tests press and complete,
// pop-up menus with scripted choices.
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/fake/FakePlatform.h"

namespace VelmoraBundle::fake {

class FakePicture final : public platform::Picture {
public:
    FakePicture(std::filesystem::path file, int width, int height)
        : File(std::move(file)), width(width), height(height) {}
    int Width() const override { return width; }
    int Height() const override { return height; }
    std::filesystem::path File;

private:
    int width;
    int height;
};

// Records what a paint handler draws.
class RecordingPainter final : public platform::Painter {
public:
    RecordingPainter(int width, int height) : width(width), height(height) {}
    int Width() const override { return width; }
    int Height() const override { return height; }
    void DrawPicture(const platform::Picture& picture, const platform::DrawRect& source,
                     const platform::DrawRect& destination) override {
        Drawn.push_back({&picture, source, destination});
    }
    struct Drawing {
        const platform::Picture* Picture;
        platform::DrawRect Source;
        platform::DrawRect Destination;
    };
    std::vector<Drawing> Drawn;

private:
    int width;
    int height;
};

// The state every fake control shares. Locked edges follow the window's size as the real
// layout does: a control locked to both opposite edges stretches, one locked to the right or
// bottom only moves.
struct FakeControlState {
    std::string Kind;
    const platform::Window* Window = nullptr;
    int PlacedLeft = 0, PlacedTop = 0, PlacedWidth = 0, PlacedHeight = 0;
    int BaseWidth = 0, BaseHeight = 0; // the window's size when placed
    bool Locks[4] = {false, false, false, false};
    bool Visible = true;
    bool Alive = true;
    // Kind-specific.
    std::string Text;
    platform::LabelStyle Style;
    double Maximum = 100;
    double Value = 0;
    platform::Color Fill;
    int BorderThickness = 1;
    std::shared_ptr<const platform::Picture> Backdrop;
    std::function<void(platform::Painter&)> PaintHandler;
    int Invalidations = 0;

    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
};

class FakeTrayItem final : public platform::TrayItem {
public:
    void SetEvents(platform::TrayItemEvents* events) override { this->events = events; }
    void SetIcon(std::shared_ptr<const platform::Picture> picture) override { Icon = std::move(picture); }
    void SetTooltip(const std::string& text) override { Tooltip = text; }
    void SetMenu(const std::vector<std::string>& items) override { Menu = items; }
    bool Embedded() const override { return IsEmbedded; }
    // The user presses the icon.
    void Press(int code);
    // The user chooses an item of the menu that the notification area shows itself.
    void ChooseFromMenu(const std::string& item);

    std::shared_ptr<const platform::Picture> Icon;
    std::string Tooltip;
    std::vector<std::string> Menu;
    bool IsEmbedded = true;

private:
    platform::TrayItemEvents* events = nullptr;
};

class FakeBarcodeScanner final : public platform::BarcodeScanner {
public:
    void SetEvents(platform::BarcodeScannerEvents* events) override { this->events = events; }
    void StartScan() override { ++Starts; }
    // The scan ends this way.
    void Complete(const std::string& text);
    void Cancel();
    void Fail();

    int Starts = 0;
    platform::Window* Parent = nullptr;

private:
    platform::BarcodeScannerEvents* events = nullptr;
};

class FakeControls final : public platform::Controls {
public:
    std::unique_ptr<platform::Window> CreatePlainWindow() override;
    void ApplyDesign(platform::Window& window, const platform::WindowDesign& design) override;
    platform::ScreenArea Screen(int index) override;
    platform::ScreenArea WorkArea(int) override { return MainWorkArea.value_or(MainScreen); }
    std::unique_ptr<platform::Canvas> CreateCanvas(platform::Window& window) override;
    std::unique_ptr<platform::Label> CreateLabel(platform::Window& window) override;
    std::unique_ptr<platform::ProgressBar> CreateProgressBar(platform::Window& window) override;
    std::unique_ptr<platform::FilledRectangle> CreateRectangle(platform::Window& window) override;
    std::shared_ptr<const platform::Picture> LoadPicture(const std::filesystem::path& file) override;
    std::optional<std::string> PopUpMenu(const std::vector<std::string>& items) override;
    std::unique_ptr<platform::TrayItem> CreateTrayItem() override;
    std::unique_ptr<platform::BarcodeScanner> CreateBarcodeScanner(platform::Window* parent) override;

    // Every control created, in creation order (state outlives the control; Alive tells).
    std::vector<std::shared_ptr<FakeControlState>> Created;
    // The first live control of a kind ("canvas", "label", "progress", "rectangle") in a window.
    FakeControlState* Find(const platform::Window* window, const std::string& kind, int index = 0);

    std::vector<FakeWindow*> PlainWindows;
    std::map<const platform::Window*, platform::WindowDesign> Designs;
    platform::ScreenArea MainScreen{0, 0, 1600, 1200};
    // The main screen less its panels; absent: the whole screen.
    std::optional<platform::ScreenArea> MainWorkArea;
    // Picture sizes by file name; a name not listed cannot be loaded.
    std::map<std::string, std::pair<int, int>> PictureSizes{
        {"v4_bg.png", {1088, 544}}, {"logo_light_full400.png", {400, 80}}, {"logo_50x50.png", {50, 50}}};
    std::vector<std::filesystem::path> PicturesLoaded;
    // Scripted menu choices in order; when empty the menu is dismissed.
    std::deque<std::optional<std::string>> MenuChoices;
    std::vector<std::vector<std::string>> MenusShown;
    FakeTrayItem* LastTrayItem = nullptr;
    FakeBarcodeScanner* LastScanner = nullptr;
};

} // namespace VelmoraBundle::fake
