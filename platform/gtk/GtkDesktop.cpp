#include "platform/gtk/GtkDesktop.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <fstream>
#include <vector>

#include "platform/gtk/GLibHandles.h"
#include "platform/posix/SystemVersion.h"

namespace VelmoraBundle::gtk {

namespace {

constexpr std::streamsize sniffBytes = 4096;

// With a display, the launch carries a startup notification with the current time, so that the
// started program comes to the front (an installer the self-update opens). GDK wants the
// user-interface thread for that.
bool launchDefault(const std::string& uri) {
    GObjectPtr<GAppLaunchContext> context;
    if (GdkDisplay* display = gdk_display_get_default()) {
        GdkAppLaunchContext* launch = gdk_display_get_app_launch_context(display);
        gdk_app_launch_context_set_timestamp(launch, GDK_CURRENT_TIME);
        context.reset(G_APP_LAUNCH_CONTEXT(launch));
    }
    GErrorOut error;
    return g_app_info_launch_default_for_uri(uri.c_str(), context.get(), error.Out()) && !error;
}

} // namespace

bool GtkDesktop::OpenURL(const std::string& url) {
    return !url.empty() && launchDefault(url);
}

bool GtkDesktop::OpenFile(const std::filesystem::path& file) {
    GCharPtr uri(g_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr, nullptr));
    return uri && launchDefault(uri.get());
}

std::string GtkDesktop::GuessMimeType(const std::string& file, platform::FileKind kind) {
    if (kind == platform::FileKind::Unknown) {
        std::error_code error;
        const auto status = std::filesystem::status(file, error);
        kind = std::filesystem::is_directory(status)      ? platform::FileKind::Folder
               : std::filesystem::is_regular_file(status) ? platform::FileKind::RegularFile
                                                          : platform::FileKind::Other;
    }
    if (kind == platform::FileKind::Folder) {
        return "inode/directory";
    }
    const std::string name = file.substr(file.find_last_of('/') + 1);
    gboolean uncertain = FALSE;
    GCharPtr type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
    // Only a regular file's content is read: opening a pipe or a device to read can wait forever.
    if (uncertain && kind == platform::FileKind::RegularFile) {
        std::vector<char> head(sniffBytes);
        std::ifstream stream(file, std::ios::binary);
        stream.read(head.data(), sniffBytes);
        const auto length = stream.gcount();
        if (length > 0) {
            type.reset(g_content_type_guess(name.c_str(), reinterpret_cast<const guchar*>(head.data()),
                                            static_cast<gsize>(length), &uncertain));
        }
    }
    GCharPtr mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
    return mime ? mime.get() : "application/octet-stream";
}

platform::OperatingSystemVersion GtkDesktop::SystemVersion() {
    return posix::SystemVersion();
}

} // namespace VelmoraBundle::gtk
