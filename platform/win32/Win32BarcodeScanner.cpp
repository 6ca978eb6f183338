/*
 * Turns a scan request into a file dialog and a decode, both run from the message loop of a
 * message-only window. StartScan posts a message to that window, onMessage passes it to onScan,
 * and onScan shows the dialog, decodes the first chosen picture and reports one outcome to the
 * event receiver, if there is one. The scanning flag stands from the request until the dialog
 * closes, so a second request in that time is dropped.
 */
#include "Win32BarcodeScanner.h"

#include <stdexcept>

#if VELMORA_HAVE_ZXING
// Results as UTF-8 text.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#endif

#include "HiddenWindow.h"
#include "Win32Dialogs.h"
#include "Win32Error.h"
#include "Win32Picture.h"
#include "platform/Guard.h"

namespace VelmoraBundle::win32 {

namespace {
constexpr UINT scanMessage = WM_APP + 3;
constexpr const wchar_t* windowClass = L"VelmoraBundle.BarcodeScanner";
} // namespace

std::optional<std::string> DecodeBarcodeImage(const platform::Image& image) {
#if VELMORA_HAVE_ZXING
    // The view below takes rows of Width * 4 bytes without padding from a bare pointer, so the
    // buffer has to match exactly: 10 by 10 pixels need 400 bytes.
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Pixels.size() != static_cast<std::size_t>(image.Width) * image.Height * 4) {
        return std::nullopt;
    }
    const ZXing::ImageView view(image.Pixels.data(), image.Width, image.Height, ZXing::ImageFormat::RGBX,
                                image.Width * 4);
    ZXing::DecodeHints hints;
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) {
        return std::nullopt;
    }
    return result.text();
#else
    (void)image;
    return std::nullopt;
#endif
}

Win32BarcodeScanner::Win32BarcodeScanner() {
    window =
        MakeHiddenWindow(windowClass, onMessage, this, HiddenWindowKind::MessageOnly, "The barcode scanner");
}

Win32BarcodeScanner::~Win32BarcodeScanner() {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    ::DestroyWindow(window);
}

void Win32BarcodeScanner::StartScan() {
    // A scan already running has its dialog in front.
    if (!scanning) {
        scanning = true;
        ::PostMessageW(window, scanMessage, 0, 0);
    }
}

void Win32BarcodeScanner::onScan() {
#if !VELMORA_HAVE_ZXING
    // This build decodes no codes: asking for a picture would only end in a failure.
    scanning = false;
    if (events) {
        events->onScanFailed();
    }
    return;
#endif
    platform::FileDialogRequest request;
    request.Filter = "Pictures|*.png;*.jpg;*.jpeg;*.bmp;*.gif";
    const auto chosen = Win32Dialogs().ShowOpenFileDialog(request);
    // Cleared before the receiver hears of the outcome, so that its handler may start the next
    // scan at once. The receiver is looked up only now, because SetEvents may have run while the
    // dialog was open.
    scanning = false;
    if (!events) {
        return;
    }
    if (chosen.empty()) {
        events->onScanCancelled();
        return;
    }
    std::optional<std::string> text;
    try {
        text = DecodeBarcodeImage(PictureImage(*LoadPictureFile(chosen.front())));
    } catch (const std::runtime_error&) {
        // No picture: no code.
    }
    if (text) {
        events->onScanCompleted(*text);
    } else {
        events->onScanFailed();
    }
}

LRESULT CALLBACK Win32BarcodeScanner::onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The object's pointer arrives with WM_NCCREATE. Messages before that, and those after the
    // destructor has zeroed the slot, find null and get the default handling.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32BarcodeScanner*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self && message == scanMessage) {
        platform::RunGuarded([self] { self->onScan(); });
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace VelmoraBundle::win32
