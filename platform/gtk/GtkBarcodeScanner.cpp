/*
 * Runs a scan as a window and a GStreamer pipeline that work on two threads. The streaming thread
 * stores each frame in Frames and decodes it; a timer on the main loop fetches the newest picture
 * and the first code under the same mutex. A chosen picture file is decoded directly on the
 * user-interface thread. Whichever way a scan ends, short of destroying the scanner, it goes
 * through finish, which tears down pipeline and window before it reports the outcome. An event
 * handler can therefore start the next scan at once.
 */
#include "platform/gtk/GtkBarcodeScanner.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/Guard.h"
#include "platform/gtk/BarcodeDecoding.h"
#include "platform/gtk/GLibHandles.h"

namespace VelmoraBundle::gtk {

namespace {

constexpr int previewWidth = 480;
constexpr int previewHeight = 360;
constexpr int pollMilliseconds = 50;

// A prefix test, so that a source with options such as "v4l2src device=/dev/video1" counts as the
// camera too, while "filesrc ..." does not.
bool readsTheCamera(const std::string& source) {
    return source.rfind("v4l2src", 0) == 0;
}

} // namespace

// The newest frame and the first code found, written by the streaming thread and read by the
// user-interface thread's poll.
struct GtkBarcodeScanner::Frames {
    // Guards the fields below; both threads hold it for reads as well as writes.
    std::mutex mutex;
    std::vector<guint8> pixels; // RGB
    int width = 0;
    int height = 0;
    // Bytes from one row to the next, which can be more than width * 3.
    int stride = 0;
    // Set with each stored frame and cleared by the poll, so that the same picture is not
    // converted twice.
    bool fresh = false;
    std::optional<std::string> found;
};

namespace {

GstFlowReturn onNewSample(GstAppSink* sink, gpointer data) {
    // The callback data is the sink's own heap-allocated shared_ptr, so Frames lives as long as
    // the sink can call back, whatever the scanner does with its own reference.
    auto& frames = **static_cast<std::shared_ptr<GtkBarcodeScanner::Frames>*>(data);
    // The sample is owned here and must be given back with gst_sample_unref; null means that the
    // stream has ended or the sink was stopped.
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample) {
        return GST_FLOW_EOS;
    }
    GstVideoInfo info;
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const int width = GST_VIDEO_INFO_WIDTH(&info);
        const int height = GST_VIDEO_INFO_HEIGHT(&info);
        // Rows may be padded: GStreamer by default rounds RGB rows up to four bytes, so a width of
        // 322 gives 966 bytes of pixels but a stride of 968.
        const int stride = GST_VIDEO_INFO_PLANE_STRIDE(&info, 0);
        // Decoding runs here, off the user-interface thread; a slow decode only drops frames.
        std::optional<std::string> text;
        {
            std::lock_guard lock(frames.mutex);
            // Once a code is found no more frames are stored. The pixels are copied because the
            // mapping ends below, before the poll gets to read them.
            if (!frames.found) {
                frames.pixels.assign(map.data, map.data + map.size);
                frames.width = width;
                frames.height = height;
                frames.stride = stride;
                frames.fresh = true;
            }
        }
        // Decoded from the mapped buffer without holding the mutex; otherwise the poll, and with
        // it the user interface, would wait for a slow decode.
        text = DecodeBarcode(map.data, width, height, stride, 3);
        gst_buffer_unmap(buffer, &map);
        if (text) {
            std::lock_guard lock(frames.mutex);
            // The first code wins; a later frame cannot replace it before the poll has picked it
            // up.
            if (!frames.found) {
                frames.found = std::move(text);
            }
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

} // namespace

bool GtkBarcodeScanner::CameraPresent() {
    std::error_code error;
    // If /dev cannot be read, the iterator equals the end and the answer is false. A name such as
    // "video0" is enough; the device is not opened.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        if (entry.path().filename().string().rfind("video", 0) == 0) {
            return true;
        }
    }
    return false;
}

GtkBarcodeScanner::GtkBarcodeScanner(GtkWindow* parent, std::string source)
    : parent(parent), source(std::move(source)) {
    if (!gst_is_initialized()) {
        gst_init(nullptr, nullptr);
    }
}

// Ends a running scan silently: unlike finish, this path reports no outcome to events.
GtkBarcodeScanner::~GtkBarcodeScanner() {
    stopPipeline();
    if (window) {
        g_signal_handlers_disconnect_by_data(window, this);
        gtk_widget_destroy(window);
    }
}

void GtkBarcodeScanner::StartScan() {
    // A scan is already running while the window exists, so a second call just brings it to the
    // front.
    if (window) {
        gtk_window_present(GTK_WINDOW(window));
        return;
    }
    // The window opens before the camera is checked, so that "Open image…" is there even without
    // one. In that case no pipeline exists, which chooseImage uses to decide what a picture
    // without a code means.
    openWindow();
    if (readsTheCamera(source) && !CameraPresent()) {
        setStatus("No camera found. Open an image that shows a code.");
        return;
    }
    if (!startPipeline()) {
        finish(Outcome::Failed);
        return;
    }
    setStatus("Hold a code in front of the camera.");
}

void GtkBarcodeScanner::openWindow() {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), WindowTitle);
    gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    picture = gtk_image_new();
    // Reserves the preview's room before the first frame arrives and keeps it for frames of
    // another shape.
    gtk_widget_set_size_request(picture, previewWidth, previewHeight);
    status = gtk_label_new("");
    GtkWidget* open = gtk_button_new_with_label("Open image…");
    gtk_widget_set_halign(open, GTK_ALIGN_END);
    gtk_box_pack_start(GTK_BOX(box), picture, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), status, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), open, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);

    g_signal_connect(window, "delete-event", G_CALLBACK(&GtkBarcodeScanner::onDelete), this);
    g_signal_connect(open, "clicked", G_CALLBACK(&GtkBarcodeScanner::onOpenImage), this);
    gtk_widget_show_all(window);
    gtk_window_present(GTK_WINDOW(window));
}

void GtkBarcodeScanner::setStatus(const char* text) {
    if (status) {
        gtk_label_set_text(GTK_LABEL(status), text);
    }
}

bool GtkBarcodeScanner::startPipeline() {
    // Any source is converted to RGB, the layout that the decoder call and the preview expect. The
    // leaky queue holds one buffer and drops the older one, and the sink does likewise, so a slow
    // decode sees recent frames instead of a growing backlog. With sync=false frames are not held
    // back until their timestamps.
    const std::string description = source + " ! videoconvert ! video/x-raw,format=RGB"
                                             " ! queue leaky=downstream max-size-buffers=1"
                                             " ! appsink name=sink sync=false max-buffers=1 drop=true";
    GErrorOut error;
    pipeline = gst_parse_launch(description.c_str(), error.Out());
    if (!pipeline) {
        return false;
    }
    // A description with a missing element may still yield a pipeline together with an error.
    if (error) {
        stopPipeline();
        return false;
    }
    frames = std::make_shared<Frames>();
    // Returns a new reference, released as soon as the callbacks are set.
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    if (!sink) {
        stopPipeline();
        return false;
    }
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onNewSample;
    // The sink gets a heap copy of the shared_ptr and frees it with DeleteOwned when the callbacks
    // go away.
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, NewOwned<std::shared_ptr<Frames>>(frames),
                               DeleteOwned<std::shared_ptr<Frames>>);
    gst_object_unref(sink);

    GstBus* bus = gst_element_get_bus(pipeline);
    // Watch and timer run on the default main loop, so their callbacks may touch widgets. Both are
    // in place before the pipeline starts, so that messages from the start-up are not missed.
    busWatch = gst_bus_add_watch(bus, &GtkBarcodeScanner::onBusMessage, this);
    gst_object_unref(bus);
    pollSource = g_timeout_add(pollMilliseconds, &GtkBarcodeScanner::onPoll, this);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // Also removes the watch before it could deliver the error message of this failure, so
        // StartScan reports Failed once, not twice.
        stopPipeline();
        return false;
    }
    return true;
}

// May be called in any state and repeatedly: each part is skipped when its id or pointer is
// already cleared. The main-loop sources go first, so that neither callback runs for a pipeline
// that is being taken down. Frames is left for finish to drop.
void GtkBarcodeScanner::stopPipeline() {
    if (pollSource != 0) {
        g_source_remove(pollSource);
        pollSource = 0;
    }
    if (busWatch != 0) {
        g_source_remove(busWatch);
        busWatch = 0;
    }
    if (pipeline) {
        // Returns once the streaming threads have stopped.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
}

void GtkBarcodeScanner::finish(Outcome outcome, const std::string& text) {
    stopPipeline();
    frames.reset();
    if (window) {
        // The pointers are cleared before the event is sent: a handler that calls StartScan must
        // find no window, or it would merely present a destroyed one.
        g_signal_handlers_disconnect_by_data(window, this);
        gtk_widget_destroy(window);
        window = nullptr;
        picture = nullptr;
        status = nullptr;
    }
    if (!events) {
        return;
    }
    platform::RunGuarded([&] {
        switch (outcome) {
        case Outcome::Completed:
            events->onScanCompleted(text);
            break;
        case Outcome::Cancelled:
            events->onScanCancelled();
            break;
        case Outcome::Failed:
            events->onScanFailed();
            break;
        }
    });
}

gboolean GtkBarcodeScanner::onDelete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkBarcodeScanner*>(self)->finish(Outcome::Cancelled);
    return TRUE; // finish has destroyed the window already
}

void GtkBarcodeScanner::onOpenImage(GtkButton*, gpointer self) {
    static_cast<GtkBarcodeScanner*>(self)->chooseImage();
}

void GtkBarcodeScanner::chooseImage() {
    GtkWidget* chooser =
        gtk_file_chooser_dialog_new("Open image", GTK_WINDOW(window), GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                    GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "Images");
    gtk_file_filter_add_pixbuf_formats(filter);
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    std::optional<std::filesystem::path> chosen;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        GCharPtr name(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)));
        if (name) {
            chosen = name.get();
        }
    }
    gtk_widget_destroy(chooser);
    // gtk_dialog_run runs a nested main loop in which the poll or the bus watch may have finished
    // the scan. The window is gone then, the outcome has been reported, and the choice is dropped.
    if (!chosen || !window) {
        return;
    }
    if (auto text = DecodeBarcodeFile(*chosen)) {
        finish(Outcome::Completed, *text);
    } else if (pipeline) {
        setStatus("No code found in that picture. Still looking through the camera.");
    } else {
        finish(Outcome::Failed);
    }
}

gboolean GtkBarcodeScanner::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<GtkBarcodeScanner*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_EOS: {
        // A code found in the last frames still counts.
        std::optional<std::string> found;
        if (self->frames) {
            std::lock_guard lock(self->frames->mutex);
            found = self->frames->found;
        }
        // The watch goes with the pipeline inside finish.
        self->busWatch = 0;
        if (found) {
            self->finish(Outcome::Completed, *found);
        } else {
            self->finish(Outcome::Failed);
        }
        // Removes the watch being dispatched. Its id was cleared before finish, so that
        // stopPipeline leaves it alone and the id of a scan started by the event handler is not
        // overwritten.
        return G_SOURCE_REMOVE;
    }
    default:
        return G_SOURCE_CONTINUE;
    }
}

gboolean GtkBarcodeScanner::onPoll(gpointer data) {
    auto* self = static_cast<GtkBarcodeScanner*>(data);
    std::optional<std::string> found;
    GObjectPtr<GdkPixbuf> preview;
    {
        std::lock_guard lock(self->frames->mutex);
        // Copied out under the lock, because finish must run after the lock is released: it waits
        // for the streaming thread, which may want the same mutex, and then drops Frames.
        found = self->frames->found;
        if (self->frames->fresh && self->frames->width > 0) {
            self->frames->fresh = false;
            GObjectPtr<GdkPixbuf> frame(
                gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, self->frames->width, self->frames->height));
            const int rowStride = gdk_pixbuf_get_rowstride(frame.get());
            guint8* target = gdk_pixbuf_get_pixels(frame.get());
            // Copied row by row, since the frame and the pixbuf may pad their rows differently.
            for (int y = 0; y < self->frames->height; ++y) {
                std::copy_n(self->frames->pixels.data() + static_cast<size_t>(y) * self->frames->stride,
                            self->frames->width * 3, target + static_cast<size_t>(y) * rowStride);
            }
            // The smaller ratio keeps the proportions and fits both sides: 1280x720 gives
            // min(0.375, 0.5), so the preview is 480x270. Smaller frames are enlarged. The lower
            // bound of 1 keeps a very narrow frame from being scaled to zero pixels.
            const double scale = std::min(double(previewWidth) / self->frames->width,
                                          double(previewHeight) / self->frames->height);
            preview.reset(gdk_pixbuf_scale_simple(frame.get(), std::max(1, int(self->frames->width * scale)),
                                                  std::max(1, int(self->frames->height * scale)),
                                                  GDK_INTERP_BILINEAR));
        }
    }
    if (found) {
        // Cleared before finish, not after: the event handler may start a new scan that stores its
        // own timer id here. This timer ends through the return value.
        self->pollSource = 0;
        self->finish(Outcome::Completed, *found);
        return G_SOURCE_REMOVE;
    }
    if (preview && self->picture) {
        // The image takes its own reference, so preview may release its one on return.
        gtk_image_set_from_pixbuf(GTK_IMAGE(self->picture), preview.get());
    }
    return G_SOURCE_CONTINUE;
}

} // namespace VelmoraBundle::gtk
