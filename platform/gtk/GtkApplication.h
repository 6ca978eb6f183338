#pragma once
// The GTK application object: the GLib main loop of the user-interface thread, the posting queue
// that worker threads hand actions to, timers, the modal message box, and the one instance per
// bundle identifier (a GApplication on the session bus).
#include <gio/gio.h>
#include <glib.h>

#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/Application.h"

namespace VelmoraBundle::gtk {

class GtkApplication final : public platform::Application {
public:
    // Initialises GTK on the calling thread, which becomes the user-interface thread.
    // Raises a runtime error when no display can be opened.
    GtkApplication();
    ~GtkApplication() override;
    GtkApplication(const GtkApplication&) = delete;
    GtkApplication& operator=(const GtkApplication&) = delete;

    int Run() override;
    void Quit(int status) override;
    void Post(std::function<void()> action) override;
    std::unique_ptr<platform::Timer> CreateTimer(int periodMilliseconds,
                                                 std::function<void()> action) override;
    std::filesystem::path ResourcesFolder() override;
    std::filesystem::path ExecutableFolder() override;
    void MessageBox(const std::string& message) override;
    bool ClaimInstance(const std::string& identifier, const std::vector<std::string>& arguments,
                       AnotherStartHandler onAnotherStart) override;

    // Where the one line goes that says why one instance is not enforced.
    void SetNoticeLog(std::function<void(const std::string&)> notice) { this->notice = std::move(notice); }

private:
    static gboolean onPostedDrain(gpointer self);
    static void onInstanceActivate(GApplication*, gpointer self);
    static void onInstanceOpen(GApplication*, GFile** files, gint count, const gchar* hint, gpointer self);
    void applicationIconsLoad();

    GMainLoop* loop = nullptr;
    std::optional<int> quitStatus;

    std::mutex postMutex;
    std::deque<std::function<void()>> posted;
    guint drainSource = 0; // the idle source that runs the queue; 0 when none is scheduled

    GApplication* instance = nullptr; // registered on the session bus while this process is the first
    AnotherStartHandler onAnotherStart;
    std::function<void(const std::string&)> notice;
};

} // namespace VelmoraBundle::gtk
