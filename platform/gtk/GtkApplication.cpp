#include "platform/gtk/GtkApplication.h"

#include <gtk/gtk.h>

#include <stdexcept>

#include "platform/Guard.h"
#include "platform/gtk/GtkTimer.h"

namespace VelmoraBundle::gtk {

GtkApplication::GtkApplication() {
    if (!gtk_init_check(nullptr, nullptr)) {
        throw std::runtime_error("Failed to open the display.");
    }
    loop = g_main_loop_new(nullptr, FALSE);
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

} // namespace VelmoraBundle::gtk
