#pragma once
// The barcode scanner on GTK: a small window that shows the camera's picture (GStreamer: the
// source into an appsink) and decodes its frames with zxing-cpp until a code is found. It also
// offers "Open image…" to decode a picture file, for machines without a camera.
//
// Outcomes: a code read is ScanCompleted; closing the window is ScanCancelled; a pipeline
// error, or no camera and a chosen picture without a code, is ScanFailed.
#include <gst/gst.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/BarcodeScanner.h"

namespace VelmoraBundle::gtk {

class GtkBarcodeScanner final : public platform::BarcodeScanner {
public:
    // source: the GStreamer description of the picture source ("v4l2src" for the camera; tests
    // give a still picture such as "filesrc location=code.png ! pngdec ! imagefreeze").
    GtkBarcodeScanner(GtkWindow* parent, std::string source);
    ~GtkBarcodeScanner() override;
    GtkBarcodeScanner(const GtkBarcodeScanner&) = delete;
    GtkBarcodeScanner& operator=(const GtkBarcodeScanner&) = delete;

    void SetEvents(platform::BarcodeScannerEvents* events) override { this->events = events; }
    void StartScan() override;

    static constexpr const char* WindowTitle = "Scan Barcode";
    // Whether the system has a video device for the camera source to read.
    static bool CameraPresent();
    struct Frames; // shared with the streaming thread

private:
    enum class Outcome { Completed, Cancelled, Failed };

    void openWindow();
    // False when the pipeline could not be built or started.
    bool startPipeline();
    void stopPipeline();
    void finish(Outcome outcome, const std::string& text = {});
    void chooseImage();
    void setStatus(const char* text);

    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer self);
    static void onOpenImage(GtkButton*, gpointer self);
    static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer self);
    static gboolean onPoll(gpointer self);

    GtkWindow* parent;
    std::string source;
    platform::BarcodeScannerEvents* events = nullptr;

    GtkWidget* window = nullptr;
    GtkWidget* picture = nullptr;
    GtkWidget* status = nullptr;
    GstElement* pipeline = nullptr;
    guint busWatch = 0;
    guint pollSource = 0;
    std::shared_ptr<Frames> frames;
};

} // namespace VelmoraBundle::gtk
