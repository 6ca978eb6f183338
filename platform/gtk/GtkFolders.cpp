#include "platform/gtk/GtkFolders.h"

#include <glib.h>

namespace VelmoraBundle::gtk {

namespace {
std::filesystem::path userDirectory(GUserDirectory which) {
    const char* folder = g_get_user_special_dir(which);
    return folder ? std::filesystem::path(folder) : std::filesystem::path();
}
} // namespace

std::filesystem::path GtkFolders::Desktop() {
    auto folder = userDirectory(G_USER_DIRECTORY_DESKTOP);
    return folder.empty() ? PosixFolders::Desktop() : folder;
}

std::filesystem::path GtkFolders::Documents() {
    auto folder = userDirectory(G_USER_DIRECTORY_DOCUMENTS);
    return folder.empty() ? PosixFolders::Documents() : folder;
}

} // namespace VelmoraBundle::gtk
