/*
 * Builds controls, plain windows, pictures, tray items and barcode scanners that live in memory,
 * so a test can drive them and read back what happened. Each control writes to a FakeControlState
 * that it shares with the Created list, and Find reads that list after the code under test has
 * run. Geometry is not stored as a result: the state works it out from the placement, the locks
 * and the window's present size whenever it is asked. User actions travel the other way, from
 * methods such as Press or Complete to the events object that was set.
 */
#include "platform/fake/FakeControls.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Guard.h"

namespace VelmoraBundle::fake {

namespace {

// Indexes into FakeControlState::Locks, in the order in which SetLocks takes its arguments.
enum Edge { left, top, right, bottom };

// One axis of a locked placement: the start and the length in a container grown by `grown`.
std::pair<int, int> lockedAxis(int start, int length, bool lockStart, bool lockEnd, int grown) {
    // With start 10, length 100 and a container grown by 50, both locks give {10, 150}, the end
    // lock alone {60, 100}, and no end lock {10, 100}. A container that shrinks passes a negative
    // growth, and the length then stops at 0.
    if (lockStart && lockEnd) {
        return {start, std::max(0, length + grown)};
    }
    if (lockEnd) {
        return {start + grown, length};
    }
    return {start, length};
}

template <typename Interface> class FakeControl : public Interface {
public:
    FakeControl(std::shared_ptr<FakeControlState> state) : state(std::move(state)) {}
    // Created still holds the state, so a test can inspect a destroyed control, while Find passes
    // over it because of this flag.
    ~FakeControl() override { state->Alive = false; }
    void SetBounds(int left, int top, int width, int height) override {
        state->PlacedLeft = left;
        state->PlacedTop = top;
        state->PlacedWidth = width;
        state->PlacedHeight = height;
        // The placement means something only together with the window size it was made for. Both
        // are stored at once, so the growth counted by the getters starts again from zero.
        state->BaseWidth = state->Window->Width();
        state->BaseHeight = state->Window->Height();
    }
    int Left() const override { return state->Left(); }
    int Top() const override { return state->Top(); }
    int Width() const override { return state->Width(); }
    int Height() const override { return state->Height(); }
    // The parameters have short names because longer ones would hide the enumerators used as
    // indexes below. The new placement must be taken before the locks change, since the getters
    // still apply the old ones. A control 700 wide, locked left and right in a window that grew
    // from 800 to 1000, is placed again as 900 wide with base 1000.
    void SetLocks(bool l, bool t, bool r, bool b) override {
        // Distances are measured from the placement as it stands now.
        SetBounds(state->Left(), state->Top(), state->Width(), state->Height());
        state->Locks[left] = l;
        state->Locks[top] = t;
        state->Locks[right] = r;
        state->Locks[bottom] = b;
    }
    void SetVisible(bool visible) override { state->Visible = visible; }
    bool Visible() const override { return state->Visible; }

protected:
    std::shared_ptr<FakeControlState> state;
};

class FakeCanvas final : public FakeControl<platform::Canvas> {
public:
    using FakeControl::FakeControl;
    void SetBackdrop(std::shared_ptr<const platform::Picture> picture) override {
        state->Backdrop = std::move(picture);
    }
    void SetPaintHandler(std::function<void(platform::Painter&)> handler) override {
        state->PaintHandler = std::move(handler);
    }
    void Invalidate() override { ++state->Invalidations; }
};

class FakeLabel final : public FakeControl<platform::Label> {
public:
    using FakeControl::FakeControl;
    void SetText(const std::string& text) override { state->Text = text; }
    std::string Text() const override { return state->Text; }
    void SetStyle(const platform::LabelStyle& style) override { state->Style = style; }
};

class FakeProgressBar final : public FakeControl<platform::ProgressBar> {
public:
    using FakeControl::FakeControl;
    void SetMaximum(double maximum) override { state->Maximum = maximum; }
    void SetValue(double value) override { state->Value = value; }
    double Value() const override { return state->Value; }
};

class FakeRectangle final : public FakeControl<platform::FilledRectangle> {
public:
    using FakeControl::FakeControl;
    void SetFillColor(const platform::Color& color) override { state->Fill = color; }
    void SetBorderThickness(int thickness) override { state->BorderThickness = thickness; }
};

// A plain window that takes itself off the list when it goes.
class ListedWindow final : public platform::Window {
public:
    // The list receives the address of the inner window, not of this wrapper. Controls and designs
    // are keyed by the window passed in, which is the wrapper, so an entry of PlainWindows does
    // not match them.
    ListedWindow(std::vector<FakeWindow*>& list) : list(list) {
        window.Hide();
        list.push_back(&window);
    }
    // The list is held by reference and must outlive the window.
    ~ListedWindow() override { std::erase(list, &window); }
    void SetEvents(platform::WindowEvents* events) override { window.SetEvents(events); }
    void Show(platform::Window* parent) override { window.Show(parent); }
    void Hide() override { window.Hide(); }
    bool Visible() const override { return window.Visible(); }
    void Close() override { window.Close(); }
    void Minimize() override { window.Minimize(); }
    void Maximize() override { window.Maximize(); }
    void Restore() override { window.Restore(); }
    int Left() const override { return window.Left(); }
    int Top() const override { return window.Top(); }
    int Width() const override { return window.Width(); }
    int Height() const override { return window.Height(); }
    void SetPosition(int left, int top) override { window.SetPosition(left, top); }
    void SetSize(int width, int height) override { window.SetSize(width, height); }
    std::string Title() const override { return window.Title(); }
    void SetTitle(const std::string& title) override { window.SetTitle(title); }
    bool Modified() const override { return window.Modified(); }
    void SetModified(bool modified) override { window.SetModified(modified); }

private:
    std::vector<FakeWindow*>& list;
    FakeWindow window;
};

} // namespace

// Reads the window's size on each call, so a resize needs no notice to the controls. The window
// must therefore still exist when any of the four getters is called.
int FakeControlState::Left() const {
    return lockedAxis(PlacedLeft, PlacedWidth, Locks[left], Locks[right], Window->Width() - BaseWidth).first;
}
int FakeControlState::Top() const {
    return lockedAxis(PlacedTop, PlacedHeight, Locks[top], Locks[bottom], Window->Height() - BaseHeight)
        .first;
}
int FakeControlState::Width() const {
    return lockedAxis(PlacedLeft, PlacedWidth, Locks[left], Locks[right], Window->Width() - BaseWidth).second;
}
int FakeControlState::Height() const {
    return lockedAxis(PlacedTop, PlacedHeight, Locks[top], Locks[bottom], Window->Height() - BaseHeight)
        .second;
}

// Without an events object the press is dropped.
void FakeTrayItem::Press(int code) {
    if (events) {
        platform::RunGuarded([&] { events->onTrayItemPressed(code); });
    }
}

void FakeTrayItem::ChooseFromMenu(const std::string& item) {
    if (events) {
        platform::RunGuarded([&] { events->onTrayItemMenuChosen(item); });
    }
}

void FakeBarcodeScanner::Complete(const std::string& text) {
    if (events) {
        platform::RunGuarded([&] { events->onScanCompleted(text); });
    }
}

void FakeBarcodeScanner::Cancel() {
    if (events) {
        platform::RunGuarded([&] { events->onScanCancelled(); });
    }
}

void FakeBarcodeScanner::Fail() {
    if (events) {
        platform::RunGuarded([&] { events->onScanFailed(); });
    }
}

// PlainWindows is passed by reference, so this object has to outlive the windows it creates.
std::unique_ptr<platform::Window> FakeControls::CreatePlainWindow() {
    return std::make_unique<ListedWindow>(PlainWindows);
}

// Keyed by address: a second design for the same window replaces the first.
void FakeControls::ApplyDesign(platform::Window& window, const platform::WindowDesign& design) {
    Designs[&window] = design;
}

// Every index yields the same screen.
platform::ScreenArea FakeControls::Screen(int) {
    return MainScreen;
}

namespace {
// The kind must be spelled as tests pass it to Find. The window's present size becomes the base,
// so a control has a valid reference even before its first SetBounds, with a placement of all
// zeros.
template <typename Control>
std::unique_ptr<Control> makeControl(std::vector<std::shared_ptr<FakeControlState>>& created,
                                     platform::Window& window, const std::string& kind) {
    auto state = std::make_shared<FakeControlState>();
    state->Kind = kind;
    state->Window = &window;
    state->BaseWidth = window.Width();
    state->BaseHeight = window.Height();
    created.push_back(state);
    return std::make_unique<Control>(state);
}
} // namespace

std::unique_ptr<platform::Canvas> FakeControls::CreateCanvas(platform::Window& window) {
    return makeControl<FakeCanvas>(Created, window, "canvas");
}

std::unique_ptr<platform::Label> FakeControls::CreateLabel(platform::Window& window) {
    return makeControl<FakeLabel>(Created, window, "label");
}

std::unique_ptr<platform::ProgressBar> FakeControls::CreateProgressBar(platform::Window& window) {
    return makeControl<FakeProgressBar>(Created, window, "progress");
}

std::unique_ptr<platform::FilledRectangle> FakeControls::CreateRectangle(platform::Window& window) {
    return makeControl<FakeRectangle>(Created, window, "rectangle");
}

FakeControlState* FakeControls::Find(const platform::Window* window, const std::string& kind, int index) {
    for (const auto& state : Created) {
        // The index is decreased only when the other tests pass, so it counts live matches alone.
        // With a dead label followed by two live ones, index 1 skips the first, drops to 0 at the
        // second and returns the third. A negative index finds nothing.
        if (state->Alive && state->Window == window && state->Kind == kind && index-- == 0) {
            return state.get();
        }
    }
    return nullptr;
}

std::shared_ptr<const platform::Picture> FakeControls::LoadPicture(const std::filesystem::path& file) {
    // Only the file name counts: the folder is ignored and the file need not exist. A failed load
    // throws before it is added to PicturesLoaded.
    const auto size = PictureSizes.find(file.filename().string());
    if (size == PictureSizes.end()) {
        throw std::runtime_error("Cannot load the picture " + file.string() + ".");
    }
    PicturesLoaded.push_back(file);
    return std::make_shared<FakePicture>(file, size->second.first, size->second.second);
}

std::optional<std::string> FakeControls::PopUpMenu(const std::vector<std::string>& items) {
    MenusShown.push_back(items);
    // A scripted nullopt also dismisses the menu, which lets a test put a dismissal between two
    // choices.
    if (MenuChoices.empty()) {
        return std::nullopt;
    }
    auto choice = MenuChoices.front();
    MenuChoices.pop_front();
    return choice;
}

std::unique_ptr<platform::TrayItem> FakeControls::CreateTrayItem() {
    auto item = std::make_unique<FakeTrayItem>();
    // The caller owns the item, so this pointer is usable only while the caller keeps it.
    LastTrayItem = item.get();
    return item;
}

std::unique_ptr<platform::BarcodeScanner> FakeControls::CreateBarcodeScanner(platform::Window* parent) {
    auto scanner = std::make_unique<FakeBarcodeScanner>();
    scanner->Parent = parent;
    // Does not own the scanner; a later scanner takes its place here.
    LastScanner = scanner.get();
    return scanner;
}

} // namespace VelmoraBundle::fake
