#pragma once
// Downloads of a viewer: each one asks where to save with the save dialog (the name the server
// or the page suggests filled in), and a long one shows its progress in a small window of its
// own. Nothing is written anywhere the user did not choose; a download the user cancels is
// dropped.
#include <webkit2/webkit2.h>

namespace VelmoraBundle::gtk {

// Follows the downloads of a web context; parent: the window the progress windows belong to.
// The object must outlive neither the context nor the parent.
class ViewerDownloads {
public:
    ViewerDownloads(WebKitWebContext* context, GtkWindow* parent);
    ~ViewerDownloads();
    ViewerDownloads(const ViewerDownloads&) = delete;
    ViewerDownloads& operator=(const ViewerDownloads&) = delete;

private:
    static void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer self);

    WebKitWebContext* context;
    GtkWindow* parent;
};

} // namespace VelmoraBundle::gtk
