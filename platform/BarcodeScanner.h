#pragma once
// A barcode scanner: started on request, it ends each scan with exactly one event.
#include <string>

namespace VelmoraBundle::platform {

class BarcodeScannerEvents {
public:
    virtual ~BarcodeScannerEvents() = default;
    virtual void onScanCompleted(const std::string& text) = 0;
    // The user gave up the scan.
    virtual void onScanCancelled() = 0;
    // No code could be read: no camera and no readable picture, or the camera failed.
    virtual void onScanFailed() = 0;
};

class BarcodeScanner {
public:
    virtual ~BarcodeScanner() = default;
    virtual void SetEvents(BarcodeScannerEvents* events) = 0;
    // Starts a scan and returns at once; a scan already running just comes to the front.
    virtual void StartScan() = 0;
};

} // namespace VelmoraBundle::platform
