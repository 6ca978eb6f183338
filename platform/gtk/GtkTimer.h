#pragma once
// A repeating GLib timeout on the user-interface thread; each tick runs its action guarded.
#include <glib.h>

#include <functional>
#include <memory>

#include "platform/Application.h"

namespace VelmoraBundle::gtk {

class GtkTimer final : public platform::Timer {
public:
    GtkTimer(int periodMilliseconds, std::function<void()> action);
    ~GtkTimer() override;
    GtkTimer(const GtkTimer&) = delete;
    GtkTimer& operator=(const GtkTimer&) = delete;

    void SetRepeating(bool repeating) override;
    bool Repeating() const override;

private:
    // Shared with the running source, so that an action that drops its own timer is safe.
    struct State {
        int period = 0;
        std::function<void()> action;
        guint source = 0;
    };
    static gboolean onTick(gpointer state);

    std::shared_ptr<State> state;
};

} // namespace VelmoraBundle::gtk
