/*
 * Hands URLs and files to the desktop's default handlers and finds MIME types through GIO. Both
 * open calls meet in launchDefault: a URL goes there as given, while a file is first checked and
 * turned into a file URI. The MIME lookup asks GIO about the file itself and falls back to its
 * name. A failed launch comes back as false and an unknown type as the generic binary one.
 */
#include "platform/gtk/GioDesktop.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include "platform/gtk/GLibHandles.h"
#include "platform/posix/SystemVersion.h"

namespace VelmoraBundle::gtk {

namespace {

// Launches the URI's default handler. Without a display (a headless run) GIO launches it all
// the same, without startup notification.
bool launchDefault(const char* uri) {
    GObjectPtr<GAppLaunchContext> context;
    if (GdkDisplay* display = gdk_display_get_default()) {
        GdkAppLaunchContext* gdkContext = gdk_display_get_app_launch_context(display);
        gdk_app_launch_context_set_timestamp(gdkContext, GDK_CURRENT_TIME);
        // The display returns a new reference, which context now owns. Without a display it stays
        // null, which GIO accepts.
        context.reset(G_APP_LAUNCH_CONTEXT(gdkContext));
    }
    GErrorOut error;
    return g_app_info_launch_default_for_uri(uri, context.get(), error.Out()) != FALSE;
}

} // namespace

bool GioDesktop::OpenURL(const std::string& url) {
    return launchDefault(url.c_str());
}

bool GioDesktop::OpenFile(const std::filesystem::path& file) {
    std::error_code error;
    // With an error_code the check does not throw: a path that cannot be examined counts as
    // missing and is refused.
    if (!std::filesystem::exists(file, error)) {
        return false;
    }
    GObjectPtr<GFile> item(g_file_new_for_path(file.c_str()));
    const GCharPtr uri(g_file_get_uri(item.get()));
    return launchDefault(uri.get());
}

std::string GioDesktop::GuessMimeType(const std::filesystem::path& file) {
    GObjectPtr<GFile> item(g_file_new_for_path(file.c_str()));
    GErrorOut error;
    GObjectPtr<GFileInfo> info(g_file_query_info(item.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                 G_FILE_QUERY_INFO_NONE, nullptr, error.Out()));
    // The string belongs to info, so info has to live until the MIME type has been derived from
    // it.
    const char* contentType = info ? g_file_info_get_content_type(info.get()) : nullptr;
    if (!contentType) {
        // A file that cannot be looked into is guessed from its name alone.
        gboolean uncertain = FALSE;
        const GCharPtr guessed(g_content_type_guess(file.filename().c_str(), nullptr, 0, &uncertain));
        const GCharPtr mime(g_content_type_get_mime_type(guessed.get()));
        return mime ? mime.get() : "application/octet-stream";
    }
    const GCharPtr mime(g_content_type_get_mime_type(contentType));
    return mime ? mime.get() : "application/octet-stream";
}

platform::OperatingSystemVersion GioDesktop::SystemVersion() {
    return posix::SystemVersion();
}

} // namespace VelmoraBundle::gtk
