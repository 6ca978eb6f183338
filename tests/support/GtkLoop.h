#pragma once
// GTK for tests of the GTK backend: one application object per process, and running the main
// loop until a condition holds.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/gtk/GtkApplication.h"

namespace VelmoraBundle::test {

// Null without a display.
inline gtk::GtkApplication* GtkTestApplication() {
    static std::unique_ptr<gtk::GtkApplication> application = [] {
        std::unique_ptr<gtk::GtkApplication> made;
        if (std::getenv("DISPLAY")) {
            made = std::make_unique<gtk::GtkApplication>();
        }
        return made;
    }();
    return application.get();
}

// Runs the main loop until the condition holds or the time is up; true when it holds.
inline bool RunLoopUntil(const std::function<bool()>& condition,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        if (!g_main_context_iteration(nullptr, FALSE)) {
            g_usleep(2000);
        }
    }
    return true;
}

// Runs the main loop for a while, for things that must not happen.
inline void RunLoopFor(std::chrono::milliseconds duration) {
    RunLoopUntil([] { return false; }, duration);
}

} // namespace VelmoraBundle::test
