// The heartbeat: every tick checks that the application behind URL still answers.
#include <chrono>
#include <cmath>

#include "platform/Errors.h"
#include "view/View.h"

namespace VelmoraBundle {

namespace {

constexpr int checkTimeoutSeconds = 1;

double secondsNow(platform::Clock& clock) {
    return std::chrono::duration<double>(clock.Now().time_since_epoch()).count();
}

} // namespace

void View::onHeartbeat() {
    bool healthy = false;
    try {
        auto connection = platform.Http().CreateConnection();
        connection->SetRequestHeader("User-Agent", UserAgent);
        applicationTrust(*connection);
        connection->Send("HEAD", URL, checkTimeoutSeconds);
        const int status = connection->HTTPStatusCode();
        healthy = status == 200;
        heartbeatFailureReason = "HEAD " + URL + " answered with status " + std::to_string(status);
    } catch (const NetworkError& error) {
        // No answer at all counts like a wrong one; other failures are not the child's.
        heartbeatFailureReason = "HEAD " + URL + " got no answer: " + error.what();
    }
    if (healthy) {
        return;
    }
    auto& clock = platform.Time();
    // Kept from the first failure on, also across later successful checks.
    if (heartbeatFailure == 0) {
        heartbeatFailure = static_cast<std::int64_t>(std::trunc(secondsNow(clock)));
    }
    bool keep = false;
    if (HeartbeatFailedImplemented()) {
        keep = HeartbeatFailed(static_cast<std::int64_t>(std::trunc(secondsNow(clock) - heartbeatFailure)));
    }
    if (!keep) {
        ShutDown(0);
    }
}

} // namespace VelmoraBundle
