/*
 * Turns SIGINT and SIGTERM into main-loop sources that share one stored action.
 */
#include "platform/gtk/TerminationSignals.h"

#include <glib-unix.h>

#include <csignal>

#include "platform/Guard.h"

namespace VelmoraBundle::gtk {

namespace {

gboolean onSignal(gpointer data) {
    platform::RunGuarded(*static_cast<std::function<void()>*>(data));
    // Keeps the source installed, so a repeated signal runs the action again and the destructor
    // still has a source to remove.
    return G_SOURCE_CONTINUE;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> action) : action(std::move(action)) {
    interrupt = g_unix_signal_add(SIGINT, &onSignal, &this->action);
    termination = g_unix_signal_add(SIGTERM, &onSignal, &this->action);
}

TerminationSignals::~TerminationSignals() {
    g_source_remove(interrupt);
    g_source_remove(termination);
}

} // namespace VelmoraBundle::gtk
