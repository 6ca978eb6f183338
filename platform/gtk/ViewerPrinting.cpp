/*
 * Prepares a print operation's settings, runs the dialog and remembers the settings if the user
 * prints. The output file is rebuilt for each call from the last used folder, or the documents
 * folder at first, and a name made from the title.
 */
#include "platform/gtk/ViewerPrinting.h"

#include <filesystem>

namespace VelmoraBundle::gtk {

namespace {

std::filesystem::path documentsFolder() {
    // The lookup can give null, and the folder may be missing; with the error_code overload a
    // failed check counts as no folder and the home folder is used.
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    std::error_code error;
    if (documents && std::filesystem::is_directory(documents, error)) {
        return documents;
    }
    return g_get_home_dir();
}

} // namespace

// For example "../Q1 " becomes ".._Q1 ", then "_Q1 " without the leading dots, and finally
// "_Q1.pdf"; "..." leaves nothing and gives "page.pdf".
std::string PrintFileName(const std::string& title) {
    std::string name;
    for (const char c : title) {
        // Where char is signed, UTF-8 bytes above 0x7f are negative and would pass for control
        // characters without this cast.
        const auto byte = static_cast<unsigned char>(c);
        name += (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) ? '_' : c;
    }
    // Leading dots would hide the file, or name the folder itself.
    const auto first = name.find_first_not_of(". ");
    name = first == std::string::npos ? std::string() : name.substr(first);
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return (name.empty() ? "page" : name) + ".pdf";
}

void ViewerPrinting::Print(WebKitPrintOperation* operation, GtkWindow* parent, const std::string& title) {
    // Works on a copy, so a cancelled dialog leaves lastSettings as it was.
    GObjectPtr<GtkPrintSettings> settings(lastSettings ? gtk_print_settings_copy(lastSettings.get())
                                                       : gtk_print_settings_new());
    // The file's name follows each page; the folder stays where the person last put it.
    std::filesystem::path folder = documentsFolder();
    if (const char* last = gtk_print_settings_get(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI)) {
        GCharPtr path(g_filename_from_uri(last, nullptr, nullptr));
        if (path) {
            folder = std::filesystem::path(path.get()).parent_path();
        }
    }
    const std::string file = (folder / PrintFileName(title)).string();
    GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    if (uri) {
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    }
    webkit_print_operation_set_print_settings(operation, settings.get());
    if (webkit_print_operation_run_dialog(operation, parent) == WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
        lastSettings.reset(gtk_print_settings_copy(webkit_print_operation_get_print_settings(operation)));
    }
}

} // namespace VelmoraBundle::gtk
