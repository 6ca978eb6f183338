#include "platform/gtk/GtkTimer.h"

#include "platform/Guard.h"
#include "platform/gtk/GLibHandles.h"

namespace VelmoraBundle::gtk {

GtkTimer::GtkTimer(int periodMilliseconds, std::function<void()> action) : state(std::make_shared<State>()) {
    state->period = periodMilliseconds < 0 ? 0 : periodMilliseconds;
    state->action = std::move(action);
}

GtkTimer::~GtkTimer() {
    SetRepeating(false);
}

void GtkTimer::SetRepeating(bool repeating) {
    if (repeating == Repeating()) {
        return;
    }
    if (repeating) {
        state->source =
            g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(state->period), &GtkTimer::onTick,
                               NewOwned<std::shared_ptr<State>>(state), &DeleteOwned<std::shared_ptr<State>>);
    } else {
        g_source_remove(state->source);
        state->source = 0;
    }
}

bool GtkTimer::Repeating() const {
    return state->source != 0;
}

gboolean GtkTimer::onTick(gpointer data) {
    // A copy keeps the state alive while the action runs, even if it drops the timer.
    const std::shared_ptr<State> current = *static_cast<std::shared_ptr<State>*>(data);
    const guint source = current->source;
    platform::RunGuarded(current->action);
    // Switched off (or off and on again, which made a new source) during the action: this
    // source is already removed and its answer no longer matters.
    return current->source == source ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

} // namespace VelmoraBundle::gtk
