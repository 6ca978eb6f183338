#pragma once
// GTK for integration tests: initialised once per process on the test's thread, and a way to
// run the main loop until something happened. Without a display the tests are skipped.
#include <gtk/gtk.h>

#include <chrono>
#include <functional>

namespace VelmoraBundle::test {

inline bool GtkAvailable() {
    // Settings that GTK writes (the file chooser's, for one) stay in memory, not in the user's.
    g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
    static const bool available = gtk_init_check(nullptr, nullptr);
    return available;
}

// Runs the default main context until the condition holds or the time is up.
inline bool RunGtkUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    return true;
}

inline void RunGtkFor(std::chrono::milliseconds duration) {
    RunGtkUntil([] { return false; }, duration);
}

} // namespace VelmoraBundle::test

#define VELMORA_REQUIRE_DISPLAY()                                                                            \
    do {                                                                                                     \
        if (!::VelmoraBundle::test::GtkAvailable()) {                                                        \
            GTEST_SKIP() << "no display: run under script/xvfb-run";                                         \
        }                                                                                                    \
    } while (false)
