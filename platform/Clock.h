#pragma once
// The wall clock and sleeping, replaceable so that time-dependent logic is tested without waiting.
#include <chrono>

namespace VelmoraBundle::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point Now() = 0;
    // Pauses the calling thread.
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// The real clock.
Clock& SystemClock();

} // namespace VelmoraBundle::platform
