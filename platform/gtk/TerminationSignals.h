#pragma once
// SIGTERM and SIGINT delivered on the user-interface thread: while an object of this class lives,
// either signal runs the action there (guarded) instead of ending the process at once.
#include <functional>

namespace VelmoraBundle::gtk {

class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> action);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> action;
    unsigned interrupt = 0;
    unsigned termination = 0;
};

} // namespace VelmoraBundle::gtk
