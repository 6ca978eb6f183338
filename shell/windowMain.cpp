#include "shell/windowMain.h"

#include <sstream>

#include "common/TextCompare.h"
#include "shell/App.h"
#include "shell/Geometry.h"
#include "shell/ResourcePictures.h"

namespace VelmoraBundle {

namespace {

// The URL schemes the build declares for the demo (comma-separated).
std::vector<std::string> DemoURLSchemes() {
    std::vector<std::string> schemes;
    std::istringstream list(VELMORA_DEMO_URL_SCHEMES);
    for (std::string scheme; std::getline(list, scheme, ',');) {
        if (!scheme.empty()) {
            schemes.push_back(scheme);
        }
    }
    return schemes;
}

const char* statusText(View::LoadStates state) {
    switch (state) {
    case View::LoadStates::Initializing:
        return "Loading current version data...";
    case View::LoadStates::Updating:
        return "Updating application...";
    case View::LoadStates::Copying:
        return "Copying application...";
    case View::LoadStates::Launching:
        return "Launching application...";
    case View::LoadStates::BuildingView:
        return "Building view...";
    case View::LoadStates::Complete:
        break;
    }
    return nullptr;
}

platform::DialogButton button(const std::string& caption, bool isDefault, bool isCancel) {
    return platform::DialogButton{caption, isDefault, isCancel, true};
}

} // namespace

windowMain::windowMain(platform::Platform& platform, platform::Controls& controls)
    : View(platform), controls(controls) {
    Window().SetTitle(DesignTitle);
    // The design size, where the screen's work area holds it with the title bar; a smaller area
    // gets a smaller window. Centred there until a saved position replaces it.
    const platform::ScreenArea place =
        PlaceInWorkArea(DesignWidth, DesignHeight, controls.WorkArea(0), TitleBarAllowance);
    Window().SetSize(place.Width, place.Height);
    if (place.Left != 0 || place.Top != 0) {
        Window().SetPosition(place.Left, place.Top);
    }
    controls.ApplyDesign(Window(), platform::WindowDesign{});

    scanner = controls.CreateBarcodeScanner(&Window());
    scanner->SetEvents(this);

    rectHeader = controls.CreateRectangle(Window());
    rectHeader->SetBounds(0, 0, Window().Width(), 81);
    rectHeader->SetLocks(true, true, true, false);
    rectHeader->SetFillColor({0x00, 0x7C, 0xFB});
    rectHeader->SetBorderThickness(0);

    canvasLogo = controls.CreateCanvas(Window());
    canvasLogo->SetBounds(94, 0, 413, 80);
    canvasLogo->SetLocks(true, true, false, false);
    canvasLogo->SetBackdrop(ResourcePicture(controls, resourceFolder, "logo_light_full400.png"));
}

windowMain::~windowMain() {
    // The window outlives this part of the object: no event may reach the handlers here.
    Window().SetEvents(nullptr);
    if (scanner) {
        scanner->SetEvents(nullptr);
    }
}

void windowMain::Opening() {
    splashScreen = std::make_unique<windowSplash>(controls, resourceFolder);
    splashScreen->Show();

    Project().BundleID = "com.velmorabundle.demo";
    // Declared beside the bundle identifier in the build, which writes them into the desktop entry.
    Project().URLSchemes = DemoURLSchemes();
    Project().ExecutableName = "velmorabundleweb";
    Project().UpdateURL = "https://updates.velmorabundle.example/bundle/version.json";
    // The demo publisher's key that its update downloads are signed with (see docs/releasing.md).
    // Only the public half is part of the sources.
    Project().UpdatePublicKey = "PzD+bkEnLTcdCsxx2LxdxjIkJ0YAJieBDHBZviMxVrQ=";
    Project().RememberPosition = true;
    Project().RememberSize = true;

    trayItem = std::make_shared<trayItemMain>(controls, this, resourceFolder);
    App::Current().AddTrayItem(trayItem);
}

void windowMain::LoadStatusChanged() {
    if (!splashScreen) {
        return;
    }
    if (const char* text = statusText(LoadingState())) {
        splashScreen->Status(text);
    }
    splashScreen->StatusValue(LoadingStateValue());
}

void windowMain::PositionViewer(platform::HtmlViewer& viewer) {
    const int top = rectHeader->Height();
    viewer.SetBounds(viewer.Left(), top, viewer.Width(), Window().Height() - top);
}

void windowMain::Ready() {
    if (splashScreen && splashScreen->IsOpen()) {
        splashScreen->Close();
    }
}

void windowMain::Resized() {
    centreLogo();
}

void windowMain::Resizing() {
    centreLogo();
}

void windowMain::centreLogo() {
    canvasLogo->SetBounds(CentredOffset(rectHeader->Width(), canvasLogo->Width()), canvasLogo->Top(),
                          canvasLogo->Width(), canvasLogo->Height());
}

void windowMain::HashtagChanged(const std::string& fragment) {
    Platform().App().MessageBox("Hashtag Changed: " + fragment);
}

void windowMain::LinkPressed(const std::string& url) {
    platform::MessageDialogRequest request;
    request.Title = "Navigate to Site";
    request.Message = "You have a pressed a link to the external web site:\n\n" + url +
                      "\n\nDo you wish to view this page in your web browser?";
    request.ActionButton = button("OK", true, false);
    request.CancelButton = button("Cancel", false, true);
    if (Platform().Dialog().ShowMessageDialog(request, &Window()) == platform::DialogResult::Action) {
        Platform().Shell().OpenURL(url);
    }
}

void windowMain::MessageReceived(const std::string& name, const Json&) {
    if (EqualIgnoringCase(name, "barcode")) {
        scanner->StartScan();
    }
}

bool windowMain::HeartbeatFailed(std::int64_t) {
    platform::MessageDialogRequest request;
    request.Message = "Child application connection lost.\nWhat would you like to do?";
    request.ActionButton = button("Wait", true, false);
    request.CancelButton = button("Quit", false, true);
    if (Platform().Dialog().ShowMessageDialog(request, &Window()) == platform::DialogResult::Action) {
        HeartbeatEnabled(false);
        return true;
    }
    return false;
}

bool windowMain::CancelClosing(bool) {
    if (!isClosing) {
        if (trayItem && trayItem->Embedded()) {
            Window().Hide();
            return true;
        }
        // No notification area shows the icon, so a hidden window could never come back:
        // this close is the way out, as Exit would be.
        isClosing = true;
    }
    if (!Window().Modified()) {
        return false;
    }
    platform::MessageDialogRequest request;
    request.Message = "You have unsaved changes. Do you wish to close the application?";
    request.ActionButton = button("OK", true, false);
    request.CancelButton = button("Cancel", false, true);
    const platform::DialogResult answer = Platform().Dialog().ShowMessageDialog(request, nullptr);
    // Only a clear yes closes: a dialog dismissed without a button keeps the unsaved work.
    return answer != platform::DialogResult::Action;
}

void windowMain::onScanCompleted(const std::string& text) {
    SendMessage("barcode", Json{{"result", true}, {"value", text}});
}

void windowMain::onScanCancelled() {
    SendMessage("barcode", Json{{"result", false}});
}

void windowMain::onScanFailed() {
    SendMessage("barcode", Json{{"result", false}});
}

} // namespace VelmoraBundle
