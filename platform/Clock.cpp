/*
 * Implements the clock interface with the system's wall clock and a sleep of the calling thread.
 */
#include "platform/Clock.h"

#include <thread>

namespace VelmoraBundle::platform {

namespace {
class RealClock final : public Clock {
public:
    std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
    void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};
} // namespace

Clock& SystemClock() {
    // Created on the first call and shared by all callers.
    static RealClock clock;
    return clock;
}

} // namespace VelmoraBundle::platform
