#pragma once
// The barcode scanner on Windows reads a picture that the person picks (an open-file dialog of
// pictures) and decodes it with zxing-cpp; a build without zxing-cpp reads nothing, so every
// scan fails. The dialog opens from the message loop, after StartScan has returned.
#include "WindowsApi.h"

#include <optional>
#include <string>

#include "platform/BarcodeScanner.h"
#include "platform/Image.h"

namespace VelmoraBundle::win32 {

class Win32BarcodeScanner final : public platform::BarcodeScanner {
public:
    Win32BarcodeScanner();
    ~Win32BarcodeScanner() override;
    Win32BarcodeScanner(const Win32BarcodeScanner&) = delete;
    Win32BarcodeScanner& operator=(const Win32BarcodeScanner&) = delete;

    void SetEvents(platform::BarcodeScannerEvents* events) override { this->events = events; }
    void StartScan() override;

private:
    static LRESULT CALLBACK onMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onScan();

    HWND window = nullptr;
    platform::BarcodeScannerEvents* events = nullptr;
    bool scanning = false;
};

// The text of the first code in the picture; nothing when it shows none (or the build cannot
// decode).
std::optional<std::string> DecodeBarcodeImage(const platform::Image& image);

} // namespace VelmoraBundle::win32
