/*
 * Follows each download of a web context through a heap-allocated Transfer that is passed as data
 * to the signal handlers. The start of a download creates it, the destination handler asks for a
 * file and arms a timer, and the timer builds the progress window. The "finished" handler deletes
 * it, and its destructor undoes whatever of this is still in place. ViewerDownloads keeps no list
 * of transfers: destroying it only stops new downloads from being followed.
 */
#include "platform/gtk/ViewerDownloads.h"

#include <string>

#include "platform/gtk/GLibHandles.h"
#include "platform/gtk/GtkDialogs.h"

namespace VelmoraBundle::gtk {

namespace {

// A download still running after this long shows its progress.
constexpr guint progressDelayMilliseconds = 1000;

// One download: its progress window once it has run long enough. Freed when the download ends.
struct Transfer {
    // A reference of its own, so the destructor can still disconnect from the download.
    GObjectPtr<WebKitDownload> Download;
    GtkWindow* Parent = nullptr;
    std::string Name;
    // Both stay null until onProgressDue builds the window. Progress is a child of Window and goes
    // with it.
    GtkWidget* Window = nullptr;
    GtkWidget* Progress = nullptr;
    // Nonzero only while the timer is pending.
    guint Delay = 0;

    // The timer and the signal handlers hold this object as a raw pointer, so both are taken away
    // before its memory goes.
    ~Transfer() {
        if (Delay != 0) {
            g_source_remove(Delay);
        }
        g_signal_handlers_disconnect_by_data(Download.get(), this);
        if (Window) {
            gtk_widget_destroy(Window);
        }
    }
};

// Only asks WebKit to stop; the transfer is deleted in onFinished, not here.
void onCancelPressed(GtkButton*, gpointer data) {
    webkit_download_cancel(static_cast<Transfer*>(data)->Download.get());
}

gboolean onProgressDue(gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    // Returning G_SOURCE_REMOVE ends this timer, so the id is cleared to keep the destructor from
    // removing it a second time.
    transfer->Delay = 0;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), ("Downloading " + transfer->Name).c_str());
    gtk_window_set_transient_for(GTK_WINDOW(window), transfer->Parent);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_set_default_size(GTK_WINDOW(window), 360, -1);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    // Closing the window by its title bar would leave Window and Progress pointing at destroyed
    // widgets; Cancel is the way out offered instead.
    gtk_window_set_deletable(GTK_WINDOW(window), FALSE);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    GtkWidget* label = gtk_label_new(transfer->Name.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    transfer->Progress = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(transfer->Progress), TRUE);
    // Starts from the current fraction, because onProgress drops what is reported before the bar
    // exists.
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(transfer->Progress),
                                  webkit_download_get_estimated_progress(transfer->Download.get()));
    GtkWidget* cancel = gtk_button_new_with_label("Cancel");
    gtk_widget_set_halign(cancel, GTK_ALIGN_END);
    g_signal_connect(cancel, "clicked", G_CALLBACK(onCancelPressed), transfer);
    gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), transfer->Progress, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), cancel, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show_all(window);
    transfer->Window = window;
    return G_SOURCE_REMOVE;
}

void onProgress(WebKitDownload* download, GParamSpec*, gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    if (transfer->Progress) {
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(transfer->Progress),
                                      webkit_download_get_estimated_progress(download));
    }
}

// "finished" follows "failed" too: the transfer ends there.
void onFinished(WebKitDownload*, gpointer data) {
    delete static_cast<Transfer*>(data);
}

// Returns TRUE on every path, which tells WebKit that the destination was dealt with here, by a
// choice or by cancelling.
gboolean onDecideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* transfer = static_cast<Transfer*>(data);
    platform::FileDialogRequest request;
    request.SuggestedFilename = suggested ? suggested : "";
    request.Title = "Save Download";
    const auto chosen = GtkDialogs().ShowSaveDialog(request);
    if (!chosen) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // The dialog has asked about replacing a file of that name.
    webkit_download_set_allow_overwrite(download, TRUE);
    // The destination is set as a URI, and the conversion gives null for a path that is not
    // absolute; the download is then cancelled.
    const GCharPtr uri(g_filename_to_uri(chosen->c_str(), nullptr, nullptr));
    if (!uri) {
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_destination(download, uri.get());
    transfer->Name = chosen->filename().string();
    // Armed only after a choice, so time spent in the dialog does not count towards the delay.
    transfer->Delay = g_timeout_add(progressDelayMilliseconds, onProgressDue, transfer);
    return TRUE;
}

} // namespace

ViewerDownloads::ViewerDownloads(WebKitWebContext* context, GtkWindow* parent)
    : context(context), parent(parent) {
    g_signal_connect(context, "download-started", G_CALLBACK(&ViewerDownloads::onDownloadStarted), this);
}

ViewerDownloads::~ViewerDownloads() {
    g_signal_handlers_disconnect_by_data(context, this);
}

void ViewerDownloads::onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<ViewerDownloads*>(data);
    auto* transfer = new Transfer;
    // The signal only lends the download, while reset takes over a reference, so one is added
    // first.
    g_object_ref(download);
    transfer->Download.reset(download);
    transfer->Parent = self->parent;
    g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), transfer);
    g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(onProgress), transfer);
    g_signal_connect(download, "finished", G_CALLBACK(onFinished), transfer);
}

} // namespace VelmoraBundle::gtk
