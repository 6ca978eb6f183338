#include "platform/gtk/GtkApplication.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <map>
#include <stdexcept>

#include "platform/Guard.h"
#include "platform/gtk/GtkTimer.h"

namespace VelmoraBundle::gtk {

namespace {
constexpr int largestWindowIcon = 128;
} // namespace

GtkApplication::GtkApplication() {
    if (!gtk_init_check(nullptr, nullptr)) {
        throw std::runtime_error("Failed to open the display.");
    }
    loop = g_main_loop_new(nullptr, FALSE);
    applicationIconsLoad();
}

GtkApplication::~GtkApplication() {
    {
        std::lock_guard lock(postMutex);
        if (drainSource != 0) {
            g_source_remove(drainSource);
            drainSource = 0;
        }
        posted.clear();
    }
    if (instance) {
        g_signal_handlers_disconnect_by_data(instance, this);
        g_object_unref(instance);
    }
    g_main_loop_unref(loop);
}

int GtkApplication::Run() {
    if (!quitStatus) {
        g_main_loop_run(loop);
    }
    return quitStatus.value_or(0);
}

void GtkApplication::Quit(int status) {
    if (!quitStatus) {
        quitStatus = status;
    }
    g_main_loop_quit(loop);
}

void GtkApplication::Post(std::function<void()> action) {
    std::lock_guard lock(postMutex);
    posted.push_back(std::move(action));
    if (drainSource == 0) {
        drainSource = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkApplication::onPostedDrain, this, nullptr);
    }
}

// Runs one posted action per dispatch, so that drawing and input are served between them. GLib
// never dispatches a source recursively, so an action that runs a nested loop (a modal dialog)
// cannot overtake the actions queued behind it.
gboolean GtkApplication::onPostedDrain(gpointer data) {
    auto* self = static_cast<GtkApplication*>(data);
    std::function<void()> action;
    {
        std::lock_guard lock(self->postMutex);
        if (self->posted.empty()) {
            self->drainSource = 0;
            return G_SOURCE_REMOVE;
        }
        action = std::move(self->posted.front());
        self->posted.pop_front();
    }
    platform::RunGuarded(action);
    std::lock_guard lock(self->postMutex);
    if (self->posted.empty()) {
        self->drainSource = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

std::unique_ptr<platform::Timer> GtkApplication::CreateTimer(int periodMilliseconds,
                                                             std::function<void()> action) {
    return std::make_unique<GtkTimer>(periodMilliseconds, std::move(action));
}

std::filesystem::path GtkApplication::ExecutableFolder() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : executable.parent_path();
}

std::filesystem::path GtkApplication::ResourcesFolder() {
    const auto folder = ExecutableFolder();
    return folder.empty() ? folder : folder / "resources";
}

void GtkApplication::MessageBox(const std::string& message) {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_OK,
                                               "%s", message.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

// Every window gets the application's icon: the pictures drawn at several sizes into the
// resources folder, so that the icon shows whether the host is installed or runs from its build.
void GtkApplication::applicationIconsLoad() {
    const auto folder = ResourcesFolder() / "icons";
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
        return;
    }
    // Smallest first, and none above 128 pixels: GDK stops at the first picture that does not fit
    // into one X request (a 256-pixel one does not on a server without big requests), and
    // leaves out every picture after it.
    std::map<int, std::filesystem::path> bySize;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const int size = std::atoi(entry.path().stem().c_str());
        if (entry.path().extension() == ".png" && size > 0 && size <= largestWindowIcon) {
            bySize[size] = entry.path();
        }
    }
    GList* icons = nullptr;
    for (const auto& [size, file] : bySize) {
        if (GdkPixbuf* icon = gdk_pixbuf_new_from_file(file.c_str(), nullptr)) {
            icons = g_list_append(icons, icon);
        }
    }
    if (icons) {
        gtk_window_set_default_icon_list(icons);
        g_list_free_full(icons, g_object_unref);
    }
}

bool GtkApplication::ClaimInstance(const std::string& identifier, const std::vector<std::string>& arguments,
                                   AnotherStartHandler onAnotherStart) {
    // Windows realised from now on carry the identifier: WM_CLASS on X11 (both its parts, as a
    // desktop entry's StartupWMClass expects) and the application id on Wayland.
    g_set_prgname(identifier.c_str());
    gdk_set_program_class(identifier.c_str());

    auto reportNotEnforced = [this](const std::string& why) {
        if (notice) {
            notice(why + "; one instance per bundle identifier is not enforced.");
        }
    };
    if (!g_application_id_is_valid(identifier.c_str())) {
        reportNotEnforced("The bundle identifier \"" + identifier + "\" is no valid application id");
        return true;
    }
    if (instance) {
        return true;
    }
    GApplication* application = g_application_new(identifier.c_str(), G_APPLICATION_HANDLES_OPEN);
    GError* failure = nullptr;
    if (!g_application_register(application, nullptr, &failure)) {
        reportNotEnforced(std::string("The session bus refused the bundle identifier (") +
                          (failure ? failure->message : "unknown") + ")");
        g_clear_error(&failure);
        g_object_unref(application);
        return true;
    }
    // Without a session bus GLib registers a local application that nothing else can see.
    GDBusConnection* bus = g_application_get_dbus_connection(application);
    if (!bus) {
        reportNotEnforced("No session bus");
        g_object_unref(application);
        return true;
    }
    if (g_application_get_is_remote(application)) {
        // The first instance is asked to come to the front, and to open what this start was
        // given: URLs as they are, paths made absolute against this process's folder. The call is
        // sent without waiting for its answer: flush it before this process ends.
        if (arguments.empty()) {
            g_application_activate(application);
        } else {
            std::vector<GFile*> files;
            for (const std::string& argument : arguments) {
                files.push_back(g_file_new_for_commandline_arg(argument.c_str()));
            }
            g_application_open(application, files.data(), static_cast<gint>(files.size()), "");
            for (GFile* file : files) {
                g_object_unref(file);
            }
        }
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        g_object_unref(application);
        return false;
    }
    instance = application;
    this->onAnotherStart = std::move(onAnotherStart);
    g_signal_connect(instance, "activate", G_CALLBACK(&GtkApplication::onInstanceActivate), this);
    g_signal_connect(instance, "open", G_CALLBACK(&GtkApplication::onInstanceOpen), this);
    return true;
}

void GtkApplication::onInstanceActivate(GApplication*, gpointer data) {
    auto* self = static_cast<GtkApplication*>(data);
    if (self->onAnotherStart) {
        platform::RunGuarded([self] { self->onAnotherStart({}); });
    }
}

// Files come as local paths; any other URL (the application's own schemes) as it was given.
void GtkApplication::onInstanceOpen(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
    auto* self = static_cast<GtkApplication*>(data);
    std::vector<std::string> arguments;
    for (gint i = 0; i < count; ++i) {
        gchar* text = g_file_has_uri_scheme(files[i], "file") ? g_file_get_path(files[i]) : nullptr;
        if (!text) {
            text = g_file_get_uri(files[i]);
        }
        if (text) {
            arguments.emplace_back(text);
            g_free(text);
        }
    }
    if (self->onAnotherStart) {
        platform::RunGuarded([self, &arguments] { self->onAnotherStart(arguments); });
    }
}

} // namespace VelmoraBundle::gtk
