#pragma once
// Holds threads until all of them have arrived, so that they start their work at once.
// std::latch would do, but the mingw-w64 build's libstdc++ (GCC 12) waits on it with a condition
// variable that its last arrival signals without taking the mutex: a thread that has just seen
// the count unchanged can miss that signal and wait for ever.
#include <condition_variable>
#include <mutex>

namespace VelmoraBundle::test {

class StartLine {
public:
    explicit StartLine(int threads) : waiting(threads) {}
    void ArriveAndWait() {
        std::unique_lock lock(mutex);
        if (--waiting == 0) {
            arrived.notify_all();
            return;
        }
        arrived.wait(lock, [this] { return waiting == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable arrived;
    int waiting;
};

} // namespace VelmoraBundle::test
